#include "UninstallForm.h"

#include "FileOps.h"
#include "InstallLayout.h"
#include "InstanceMarker.h"
#include "Param.h"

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

TForm2::TForm2(UninstallHooks hooks, QWidget *parent) : QWidget(parent), m_hooks(std::move(hooks))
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
    Label1 = named(new QLabel(QStringLiteral("Выполняется удаление..."), this), "Label1",
                   QStringLiteral("Выполняется удаление..."));
    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1", QStringLiteral("Ход процесса"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    Label2 = named(new QLabel(QStringLiteral("Ход процесса:"), this), "Label2", QStringLiteral("Ход процесса:"));
    Memo1 = named(new QPlainTextEdit(this), "Memo1", QStringLiteral("Журнал удаления"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Button1 = named(new QPushButton(QStringLiteral("Закрыть"), this), "Button1", QStringLiteral("Закрыть"));
    v->addWidget(Label1);
    v->addWidget(ProgressBar1);
    v->addWidget(Label2);
    v->addWidget(Memo1, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(Button1);
    v->addLayout(row);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

void TForm2::showEvent(QShowEvent *ev)
{
    QWidget::showEvent(ev);
    if (m_shown)
        return;
    m_shown = true;
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // The check runs once the window is on screen, as its first event.
    QMetaObject::invokeMethod(this, &TForm2::FormShow, Qt::QueuedConnection);
}

void TForm2::closeEvent(QCloseEvent *ev)
{
    // Closing before the timer fired ends the program with nothing removed.
    Timer1->stop();
    m_done = true;
    QWidget::closeEvent(ev);
}

void TForm2::FormShow()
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
    Timer1->start();
}

void TForm2::setProgress(int value)
{
    value = qBound(0, value, 100);
    ProgressBar1->setValue(value);
    m_progress << value;
}

void TForm2::advance(int step)
{
    setProgress(ProgressBar1->value() + step);
}

void TForm2::Timer1Timer()
{
    Timer1->stop();
    if (m_done || !isVisible())
        return;
    m_done = true;
    if (!m_hooks.ask(this, QStringLiteral("Удаление VemloЕГЭ English"),
                     QStringLiteral("Будет выполнено удаление программы VemloЕГЭ English Персональный. Продолжить?"))) {
        close();
        return;
    }
    const QString p = DefaultPrDataDir();
    Memo1->appendPlainText(QStringLiteral("Удаление файлов и папок"));

    const QString dataDir = p + u'/' + QLatin1String(kDataFolderName);
    MyRemoveDir(dataDir, [this](const QString &name) {
        Memo1->appendPlainText(name);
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
            Memo1->appendPlainText(name);
            advance(5);
        });
    if (!desktop.isEmpty())
        QFile::remove(desktop + u'/' + QString::fromUtf8(kDesktopShortcutName));

    setProgress(99);
    ProgressBar1->repaint();

    // The uninstaller's own file. A running program's file can be removed
    // here at once; the process keeps its image until it ends.
    const QString self = p + u'/' + QLatin1String(kUninstallerFileName);
    if (!QFileInfo(self).isDir())
        QFile::remove(self);
    setProgress(100);
    ProgressBar1->repaint();

    Memo1->appendPlainText(QStringLiteral("Завершено."));
    Label1->setText(QStringLiteral("Готово!"));
    Label1->setAccessibleName(Label1->text());
    m_hooks.info(this, QStringLiteral("Завершено"),
                 QStringLiteral("Удаление завершено! Программа деинсталяции будет удалена при следующей перезагрузке."));
    close();
}

void TForm2::Button1Click()
{
    close();
}
