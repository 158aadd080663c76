#include "UninstallForm.h"

#include "DataFolders.h"
#include "FileOps.h"
#include "InstallLayout.h"
#include "InstanceMarker.h"
#include "Registry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

template <class W>
W *named(W *w, const char *name, const QString &accessible)
{
    w->setObjectName(QLatin1String(name));
    w->setAccessibleName(accessible);
    return w;
}

} // namespace

UninstallWindow::UninstallWindow(UninstallHooks hooks, QWidget *parent)
    : QWidget(parent), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Удаление VemloЕГЭ English Персональный"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(413, 305);

    if (!m_hooks.ask)
        m_hooks.ask = [](QWidget *p, const QString &c, const QString &t) {
            return QMessageBox::question(p, c, t, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        };
    if (!m_hooks.info)
        m_hooks.info = [](QWidget *p, const QString &c, const QString &t) { QMessageBox::information(p, c, t); };
    if (!m_hooks.error)
        m_hooks.error = [](QWidget *p, const QString &c, const QString &t) { QMessageBox::critical(p, c, t); };
    if (!m_hooks.topLevelWindows)
        m_hooks.topLevelWindows = X11TopLevelWindows;
    if (!m_hooks.stationMarker)
        m_hooks.stationMarker = [](const QString &p) { return IsStationRunningMarker(p); };

    auto *v = new QVBoxLayout(this);
    statusLabel = named(new QLabel(QStringLiteral("Выполняется удаление..."), this), "Label1",
                        QStringLiteral("Выполняется удаление..."));
    progressBar = named(new QProgressBar(this), "ProgressBar1", QStringLiteral("Ход процесса"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressCaption =
        named(new QLabel(QStringLiteral("Ход процесса:"), this), "Label2", QStringLiteral("Ход процесса:"));
    removalLog = named(new QPlainTextEdit(this), "Memo1", QStringLiteral("Журнал удаления"));
    removalLog->setReadOnly(true);
    removalLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    closeButton =
        named(new QPushButton(QStringLiteral("Закрыть"), this), "Button1", QStringLiteral("Закрыть"));
    v->addWidget(statusLabel);
    v->addWidget(progressBar);
    v->addWidget(progressCaption);
    v->addWidget(removalLog, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(closeButton);
    v->addLayout(row);

    removalTimer = new QTimer(this);
    removalTimer->setObjectName(QStringLiteral("Timer1"));
    removalTimer->setInterval(500);
    connect(removalTimer, &QTimer::timeout, this, &UninstallWindow::removeInstallation);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void UninstallWindow::showEvent(QShowEvent *ev)
{
    QWidget::showEvent(ev);
    if (m_shown)
        return;
    m_shown = true;
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // The check runs once the window is on screen, as its first event.
    QMetaObject::invokeMethod(this, &UninstallWindow::checkNoStationRunning, Qt::QueuedConnection);
}

void UninstallWindow::closeEvent(QCloseEvent *ev)
{
    // Closing before the timer fired ends the program with nothing removed.
    removalTimer->stop();
    m_done = true;
    QWidget::closeEvent(ev);
}

void UninstallWindow::checkNoStationRunning()
{
    if (!isVisible() || m_done)
        return;
    const QString prDataDir = DefaultPrDataDir();
    if (DetectWindowVemloOGEEGE(m_hooks.topLevelWindows()) || m_hooks.stationMarker(prDataDir)) {
        m_hooks.error(this, QStringLiteral("Ошибка запуска установки"),
                      QStringLiteral("Обнаружено не закрытое приложение VemloЕГЭ English Персональный. "
                                     "Завершите это приложение, затем перезапустите программу деинсталяции."));
        close();
        return;
    }
    removalTimer->start();
}

void UninstallWindow::setProgress(int value)
{
    value = qBound(0, value, 100);
    progressBar->setValue(value);
    m_progress << value;
}

void UninstallWindow::advance(int step)
{
    setProgress(progressBar->value() + step);
}

void UninstallWindow::removeInstallation()
{
    removalTimer->stop();
    if (m_done || !isVisible())
        return;
    m_done = true;
    if (!m_hooks.ask(this, QStringLiteral("Удаление VemloЕГЭ English"),
                     QStringLiteral("Будет выполнено удаление программы VemloЕГЭ English Персональный. Продолжить?"))) {
        close();
        return;
    }
    const QString p = DefaultPrDataDir();
    removalLog->appendPlainText(QStringLiteral("Удаление файлов и папок"));

    const QString dataDir = p + u'/' + QLatin1String(kDataFolderName);
    MyRemoveDir(dataDir, [this](const QString &name) {
        removalLog->appendPlainText(name);
        advance(5);
    });
    QDir().rmdir(dataDir);

    // The folders are read before the installed-programs entry goes: a read
    // makes its keys, and the store then is removed with its last value.
    const QString shellFolders = QString::fromUtf8(kShellFoldersKey);
    const QString programs =
        RegReadKeyString(QStringLiteral("HKEY_CURRENT_USER"), shellFolders, QStringLiteral("Programs"));
    const QString desktop =
        RegReadKeyString(QStringLiteral("HKEY_CURRENT_USER"), shellFolders, QStringLiteral("Desktop"));
    RegDeleteKeyTree(QStringLiteral("HKEY_CURRENT_USER"), QString::fromUtf8(kUninstallKey));
    advance(5);

    // Without a programs folder there is no menu group to remove.
    if (!programs.isEmpty())
        MyRemoveDir(programs + u'/' + QString::fromUtf8(kMenuGroupName), [this](const QString &name) {
            removalLog->appendPlainText(name);
            advance(5);
        });
    if (!desktop.isEmpty())
        QFile::remove(desktop + u'/' + QString::fromUtf8(kDesktopShortcutName));

    setProgress(99);
    progressBar->repaint();

    // The uninstaller's own file. A running program's file can be removed
    // here at once; the process keeps its image until it ends.
    const QString self = p + u'/' + QLatin1String(kUninstallerFileName);
    if (!QFileInfo(self).isDir())
        QFile::remove(self);
    setProgress(100);
    progressBar->repaint();

    removalLog->appendPlainText(QStringLiteral("Завершено."));
    statusLabel->setText(QStringLiteral("Готово!"));
    statusLabel->setAccessibleName(statusLabel->text());
    m_hooks.info(this, QStringLiteral("Завершено"),
                 QStringLiteral("Удаление завершено! Программа деинсталяции будет удалена при следующей перезагрузке."));
    close();
}
