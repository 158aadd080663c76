#include "HelpMenu.h"

#include "About.h"
#include "Param.h"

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
    QString root = IniReadString(DataDirFor(prDataDir) + QStringLiteral("setting.ini"), QStringLiteral("options"),
                                 QStringLiteral("RootDir"), QString());
    root.replace(u'\\', u'/');
    if (!root.isEmpty() && !root.endsWith(u'/'))
        root += u'/';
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

THelpMenu::THelpMenu(const QString &prDataDir, QWidget *owner)
    : QObject(owner), m_prDataDir(prDataDir), m_owner(owner)
{
    PopupMenu1 = new QMenu(owner);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("Справка"));
    N1->setObjectName(QStringLiteral("N1"));
    // Shown as the item's shortcut; the main window decides whether F1
    // itself opens the help (it calls OpenHelpFile).
    N1->setShortcut(QKeySequence(Qt::Key_F1));
    N1->setShortcutContext(Qt::WidgetShortcut);
    N2 = PopupMenu1->addAction(QStringLiteral("О программе"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N1, &QAction::triggered, this, &THelpMenu::N1Click);
    connect(N2, &QAction::triggered, this, &THelpMenu::N2Click);
}

THelpMenu::~THelpMenu() = default;

void THelpMenu::popup(const QPoint &globalPos)
{
    PopupMenu1->popup(globalPos);
}

void THelpMenu::attachTo(QWidget *button)
{
    button->installEventFilter(this);
}

bool THelpMenu::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() == QEvent::MouseButtonPress || ev->type() == QEvent::MouseButtonDblClick) {
        if (auto *w = qobject_cast<QWidget *>(obj); w && w->isEnabled()) {
            popup(QCursor::pos());
            return true;
        }
    }
    return QObject::eventFilter(obj, ev);
}

void THelpMenu::N1Click()
{
    OpenHelpFile(m_prDataDir, m_owner);
}

TForm7 *THelpMenu::aboutDialog()
{
    if (!m_form7)
        m_form7 = new TForm7(DataDirFor(m_prDataDir) + QStringLiteral("setting.ini"), m_owner);
    return m_form7;
}

void THelpMenu::N2Click()
{
    TForm7 *f = aboutDialog();
    f->show();
    f->raise();
    f->activateWindow();
}
