#pragma once
// Per-user set-up of an installed station: the data folder with setting.ini,
// help, prompts and melodies; the menu group and desktop shortcut; the
// installed-programs entry; the uninstaller in PrDataDir. The uninstaller
// removes exactly these.

#include <QString>
#include <QStringList>

struct UserSetupSources {
    QString helpFile;       // VemloEGEPersonalHelp.html
    QString mediaDir;       // holds Sound/*.wav and Music/*.mp3
    QString uninstaller;    // the Uninstall_VemloEGEPersonal program
    QString stationProgram; // VemloEGE_Eng, started by the menu entries
    QString icon;           // icon file for the menu entries
    // A system installation (the Debian package): its help, media and
    // programs are used where the package put them, so that an upgrade
    // reaches every user; the user gets only what is the user's own
    // (settings, records, the installed-programs entry) and no second menu
    // entry for the station, which the system's menu already has.
    bool shared = false;
};

// Where an installation under prefix keeps these; shared when prefix is
// the package's.
UserSetupSources InstalledSources(const QString &prefix);

// True when the current user's data folder holds setting.ini and, for an
// installation that is not shared, the uninstaller file is in place.
bool IsUserSetUp(const UserSetupSources &src);

// Sets the current user up (PrDataDir from ALLUSERSPROFILE, else the XDG
// data folder; menus and desktop from the registry stand-in's shell
// folders). Existing settings are kept; RootDir and DefineUpdate are
// written. Returns false with a message on failure.
bool RunUserSetup(const UserSetupSources &src, QString *error);

// One Exec value of a desktop entry from a program and its arguments,
// quoted and escaped as desktop entries require. Empty when an argument
// holds a control character, which an Exec line cannot carry.
QString DesktopExecLine(const QStringList &argv);

// Text of a desktop entry that starts argv; with tryExec, the entry is
// hidden once that program is gone (the package removed).
QByteArray DesktopEntryText(const QString &name, const QString &comment, const QStringList &argv,
                            const QString &icon, const QString &tryExec = QString());
