#pragma once
// Help menu of the start page (PopupMenu1) and the opening of the help file.
// The help file and the maker's site are opened through one replaceable
// handler; by default the desktop's handler (QDesktopServices) opens them.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class AboutDialog;

// Name of the help file in the data folder.
inline constexpr const char *kHelpFileName = "VemloEGEPersonalHelp.html";

// Handler that opens a file or web address; returns whether it succeeded.
using UrlOpener = std::function<bool(const QUrl &)>;
// Replaces the handler (an empty one restores the default).
void SetUrlOpener(UrlOpener opener);
// Opens url through the current handler; returns whether it was opened.
bool OpenUrlWithHandler(const QUrl &url);

// PrDataDir + "/VemloEGEPersonal/VemloEGEPersonalHelp.html"; when that file
// is not there, the one in RootDir of setting.ini (a shared installation's).
QString HelpFilePath(const QString &prDataDir);
// Opens the help file with the desktop's handler. A missing file or a
// handler that cannot open it (no browser) gets an error box naming the file,
// over parent or, without one, over the active window; returns whether the
// file was opened. The main window's F1 calls this too.
bool OpenHelpFile(const QString &prDataDir, QWidget *parent = nullptr);

class HelpMenu : public QObject {
    Q_OBJECT
public:
    // owner: the main window (parent of the menu and of the About dialog).
    HelpMenu(const QString &prDataDir, QWidget *owner);
    ~HelpMenu() override;

    // Pops the menu up with its top-left corner at globalPos.
    void popup(const QPoint &globalPos);
    // Makes button pop the menu up on mouse-button-down, whichever button
    // it is, at the mouse pointer.
    void attachTo(QWidget *button);

    QMenu *popupMenu = nullptr;   // PopupMenu1
    QAction *helpItem = nullptr;  // N1: "Справка", shows F1
    QAction *aboutItem = nullptr; // N2: "О программе"

    // Opens the help file (OpenHelpFile over the owner).
    void openHelp();
    // Shows the About dialog, not modal, and brings it to the front.
    void showAbout();

    // The About dialog, created on first use and kept (not modal).
    AboutDialog *aboutDialog();

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    QString m_prDataDir;
    QPointer<QWidget> m_owner;
    AboutDialog *m_about = nullptr;
};
