#include "ShellFolders.h"

#include "DataFolders.h"

#include <QDir>
#include <QStandardPaths>

QString GetSpecialFolderPath(int csidl)
{
    auto loc = [](QStandardPaths::StandardLocation l) { return QStandardPaths::writableLocation(l); };
    switch (csidl) {
    case 0x0000: // CSIDL_DESKTOP
    case 0x0010: // CSIDL_DESKTOPDIRECTORY
    case 0x0019: // CSIDL_COMMON_DESKTOPDIRECTORY
        return loc(QStandardPaths::DesktopLocation);
    case 0x0002: // CSIDL_PROGRAMS
    case 0x000B: // CSIDL_STARTMENU
    case 0x0016: // CSIDL_COMMON_STARTMENU
    case 0x0017: // CSIDL_COMMON_PROGRAMS
        return loc(QStandardPaths::ApplicationsLocation);
    case 0x0005: // CSIDL_PERSONAL
    case 0x002E: // CSIDL_COMMON_DOCUMENTS
        return loc(QStandardPaths::DocumentsLocation);
    case 0x0007: // CSIDL_STARTUP
    case 0x0018: // CSIDL_COMMON_STARTUP
        return loc(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    case 0x000D: // CSIDL_MYMUSIC
        return loc(QStandardPaths::MusicLocation);
    case 0x000E: // CSIDL_MYVIDEO
        return loc(QStandardPaths::MoviesLocation);
    case 0x0015: // CSIDL_TEMPLATES
        return QDir::homePath() + QStringLiteral("/Templates");
    case 0x001A: // CSIDL_APPDATA
        return loc(QStandardPaths::GenericConfigLocation);
    case 0x001C: // CSIDL_LOCAL_APPDATA
        return loc(QStandardPaths::GenericDataLocation);
    case 0x0020: // CSIDL_INTERNET_CACHE
        return loc(QStandardPaths::GenericCacheLocation);
    case 0x0023: // CSIDL_COMMON_APPDATA
        return DefaultPrDataDir();
    case 0x0024: // CSIDL_WINDOWS: the system's own files
        return QStringLiteral("/usr");
    case 0x0025: // CSIDL_SYSTEM
        return QStringLiteral("/usr/bin");
    case 0x0026: // CSIDL_PROGRAM_FILES
        return QStringLiteral("/opt");
    case 0x0027: // CSIDL_MYPICTURES
        return loc(QStandardPaths::PicturesLocation);
    case 0x0028: // CSIDL_PROFILE
        return QDir::homePath();
    default:
        return QString();
    }
}
