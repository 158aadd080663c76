#include "HelpMenu.h"

#include "About.h"
#include "DataFolders.h"
#include "IniFile.h"
#include "PathRules.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>

namespace {
UrlOpener &opener()
{
    static UrlOpener h;
    return h;
}
} // namespace

void SetUrlOpener(UrlOpener o)
{
    opener() = std::move(o);
}

bool OpenUrlWithHandler(const QUrl &url)
{
    if (const UrlOpener &h = opener())
        return h(url);
    return QDesktopServices::openUrl(url);
}

QString HelpFilePath(const QString &prDataDir)
{
    const QString own = DataDirFor(prDataDir) + QLatin1String(kHelpFileName);
    if (QFileInfo(own).isFile())
        return own;
    // A shared installation keeps the help beside its prompts and melodies,
    // in the folder setting.ini names as RootDir.
    const QString root = WithTrailingSlash(
        WithForwardSlashes(IniReadString(DataDirFor(prDataDir) + QStringLiteral("setting.ini"),
                                         QStringLiteral("options"), QStringLiteral("RootDir"), QString())));
    const QString shared = root + QLatin1String(kHelpFileName);
    return !root.isEmpty() && QFileInfo(shared).isFile() ? shared : own;
}

bool OpenHelpFile(const QString &prDataDir, QWidget *parent)
{
    const QString path = HelpFilePath(prDataDir);
    QString why;
    if (!QFileInfo(path).isFile())
        why = QStringLiteral("Файл не найден: возможно, программа установлена не полностью.");
    else if (!OpenUrlWithHandler(QUrl::fromLocalFile(path)))
        // the desktop found no program for web pages (xdg-open and a browser)
        why = QStringLiteral("Не найдена программа для просмотра веб-страниц (браузер).");
    if (why.isEmpty())
        return true;
    QMessageBox::critical(
        parent ? parent : QApplication::activeWindow(), QStringLiteral("Справка"),
        QStringLiteral("Не удалось открыть файл справки: %1\n%2").arg(QDir::toNativeSeparators(path), why));
    return false;
}

HelpMenu::HelpMenu(const QString &prDataDir, QWidget *owner)
    : QObject(owner), m_prDataDir(prDataDir), m_owner(owner)
{
    popupMenu = new QMenu(owner);
    popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    helpItem = popupMenu->addAction(QStringLiteral("Справка"));
    helpItem->setObjectName(QStringLiteral("N1"));
    // Shown as the item's shortcut; the main window decides whether F1
    // itself opens the help (it calls OpenHelpFile).
    helpItem->setShortcut(QKeySequence(Qt::Key_F1));
    helpItem->setShortcutContext(Qt::WidgetShortcut);
    aboutItem = popupMenu->addAction(QStringLiteral("О программе"));
    aboutItem->setObjectName(QStringLiteral("N2"));
    connect(helpItem, &QAction::triggered, this, &HelpMenu::openHelp);
    connect(aboutItem, &QAction::triggered, this, &HelpMenu::showAbout);
}

HelpMenu::~HelpMenu() = default;

void HelpMenu::popup(const QPoint &globalPos)
{
    popupMenu->popup(globalPos);
}

void HelpMenu::attachTo(QWidget *button)
{
    button->installEventFilter(this);
}

bool HelpMenu::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() == QEvent::MouseButtonPress || ev->type() == QEvent::MouseButtonDblClick) {
        if (auto *w = qobject_cast<QWidget *>(obj); w && w->isEnabled()) {
            popup(QCursor::pos());
            return true;
        }
    }
    return QObject::eventFilter(obj, ev);
}

void HelpMenu::openHelp()
{
    OpenHelpFile(m_prDataDir, m_owner);
}

AboutDialog *HelpMenu::aboutDialog()
{
    if (!m_about)
        m_about = new AboutDialog(DataDirFor(m_prDataDir) + QStringLiteral("setting.ini"), m_owner);
    return m_about;
}

void HelpMenu::showAbout()
{
    AboutDialog *f = aboutDialog();
    f->show();
    f->raise();
    f->activateWindow();
}
