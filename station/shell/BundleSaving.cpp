#include "BundleSaving.h"

#include "StationHooks.h"
#include "BundleName.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

// The folder of the last bundle saved in this run: a class saving one
// attempt after another onto a stick is not sent back to the home folder.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

void showError(QWidget *parent, const StationHooks &hooks, const QString &text)
{
    const QString caption = QString::fromUtf8(kBundleCaption);
    if (hooks.error)
        hooks.error(parent, caption, text);
    else
        QMessageBox::critical(parent, caption, text);
}

bool hasAnswers(const QString &folder)
{
    for (int n = 1; n <= kAnswerCount; ++n)
        if (QFileInfo(QDir(folder).filePath(QStringLiteral("Answer%1.wav").arg(n))).isFile())
            return true;
    return false;
}

} // namespace

QString SaveAttemptBundle(QWidget *parent, const QString &recordFolder, const StationHooks &hooks)
{
    if (recordFolder.isEmpty() || !hasAnswers(recordFolder)) {
        showError(parent, hooks, QStringLiteral("Нет записей ответов, которые можно сохранить."));
        return QString();
    }
    const QString name = DefaultBundleName(SummaryForFolder(recordFolder));
    QString folder = lastFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString suggested = QDir(folder).filePath(name);
    const QString caption = QString::fromUtf8(kBundleCaption);
    QString path = hooks.chooseSaveFile
        ? hooks.chooseSaveFile(parent, caption, suggested)
        : QFileDialog::getSaveFileName(parent, caption, suggested, QStringLiteral("Архив ZIP (*.zip)"));
    if (path.isEmpty())
        return QString();
    if (!path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        path += QStringLiteral(".zip");
    QString error = QStringLiteral("Сохранение ответов недоступно в этой сборке программы.");
    if (!hooks.saveBundle || !hooks.saveBundle(recordFolder, path, &error)) {
        showError(parent, hooks, error);
        return QString();
    }
    lastFolder() = QFileInfo(path).absolutePath();
    return path;
}

QString SaveChosenAttemptBundle(QWidget *parent, const QString &recordsRoot, const StationHooks &hooks)
{
    const QString caption = QStringLiteral("Выберите папку ученика с записями ответов");
    const QString start = QFileInfo(recordsRoot).isDir() ? recordsRoot
                                                        : QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString folder = hooks.chooseFolder ? hooks.chooseFolder(parent, caption, start)
                                              : QFileDialog::getExistingDirectory(parent, caption, start);
    if (folder.isEmpty())
        return QString();
    if (!hasAnswers(folder)) {
        showError(parent, hooks,
                  QStringLiteral("В папке «%1» нет записей ответов. Выберите папку ученика: "
                                 "Records / дата / класс / фамилия и имя.")
                      .arg(QDir::toNativeSeparators(folder)));
        return QString();
    }
    return SaveAttemptBundle(parent, folder, hooks);
}
