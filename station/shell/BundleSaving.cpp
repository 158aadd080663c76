#include "BundleSaving.h"

#include "AttemptKeeping.h"
#include "BundleName.h"
#include "StationDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The folder of the last bundle saved in this run: a class saving one
// attempt after another onto a stick is not sent back to the home folder.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

void showError(QWidget *parent, StationDialogs &dialogs, const QString &text)
{
    dialogs.error(parent, QString::fromUtf8(kBundleCaption), text);
}

bool hasAnswers(const QString &folder)
{
    for (int n = 1; n <= kAnswerCount; ++n)
        if (QFileInfo(QDir(folder).filePath(QStringLiteral("Answer%1.wav").arg(n))).isFile())
            return true;
    return false;
}

} // namespace

QString SaveAttemptBundle(QWidget *parent, const QString &recordFolder, StationDialogs &dialogs,
                          AttemptKeeping &attempts)
{
    if (recordFolder.isEmpty() || !hasAnswers(recordFolder)) {
        showError(parent, dialogs, QStringLiteral("Нет записей ответов, которые можно сохранить."));
        return QString();
    }
    const QString name = DefaultBundleName(SummaryForFolder(recordFolder));
    QString folder = lastFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString suggested = QDir(folder).filePath(name);
    const QString caption = QString::fromUtf8(kBundleCaption);
    QString path = dialogs.chooseSaveFile(parent, caption, suggested);
    if (path.isEmpty())
        return QString();
    if (!path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        path += QStringLiteral(".zip");
    QString error = QStringLiteral("Сохранение ответов недоступно в этой сборке программы.");
    if (!attempts.saveBundle(recordFolder, path, &error)) {
        showError(parent, dialogs, error);
        return QString();
    }
    lastFolder() = QFileInfo(path).absolutePath();
    return path;
}

QString SaveChosenAttemptBundle(QWidget *parent, const QString &recordsRoot, StationDialogs &dialogs,
                                AttemptKeeping &attempts)
{
    const QString caption = QStringLiteral("Выберите папку ученика с записями ответов");
    const QString start = QFileInfo(recordsRoot).isDir() ? recordsRoot
                                                        : QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString folder = dialogs.chooseFolder(parent, caption, start);
    if (folder.isEmpty())
        return QString();
    if (!hasAnswers(folder)) {
        showError(parent, dialogs,
                  QStringLiteral("В папке «%1» нет записей ответов. Выберите папку ученика: "
                                 "Records / дата / класс / фамилия и имя.")
                      .arg(QDir::toNativeSeparators(folder)));
        return QString();
    }
    return SaveAttemptBundle(parent, folder, dialogs, attempts);
}
