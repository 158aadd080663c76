#include "UserSetup.h"

#include "BuildSettings.h"
#include "DataFolders.h"
#include "IniFile.h"
#include "InstallLayout.h"
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString HKCU = QStringLiteral("HKEY_CURRENT_USER");

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool hasControl(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// Copies src over dst (replacing it) with the given permissions.
bool copyFile(const QString &src, const QString &dst, QFile::Permissions perms, QString *error)
{
    if (!QFileInfo(src).isFile())
        return fail(error, QStringLiteral("Файл установки не найден: %1").arg(src));
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Не удалось прочитать файл: %1").arg(src));
    if (!QDir().mkpath(QFileInfo(dst).absolutePath()))
        return fail(error, QStringLiteral("Не удалось создать папку: %1").arg(QFileInfo(dst).absolutePath()));
    QSaveFile out(dst);
    if (!out.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("Не удалось записать файл: %1").arg(dst));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return fail(error, QStringLiteral("Не удалось записать файл: %1").arg(dst));
        }
    }
    if (!out.commit())
        return fail(error, QStringLiteral("Не удалось записать файл: %1").arg(dst));
    QFile::setPermissions(dst, perms);
    return true;
}

bool writeFile(const QString &dst, const QByteArray &data, QFile::Permissions perms, QString *error)
{
    if (!QDir().mkpath(QFileInfo(dst).absolutePath()))
        return fail(error, QStringLiteral("Не удалось создать папку: %1").arg(QFileInfo(dst).absolutePath()));
    QSaveFile out(dst);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        return fail(error, QStringLiteral("Не удалось записать файл: %1").arg(dst));
    QFile::setPermissions(dst, perms);
    return true;
}

const QFile::Permissions kData = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions kProgram = kData | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

// Escapes a string value of a desktop entry.
QString escapeValue(const QString &s)
{
    QString out;
    for (const QChar c : s) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}

// Starts prog with ALLUSERSPROFILE passed on when it is set, so that an
// installation into another profile folder keeps working from the menu.
QStringList withProfile(const QString &prog)
{
    const QString profile = qEnvironmentVariable("ALLUSERSPROFILE");
    if (profile.isEmpty())
        return {prog};
    return {QStringLiteral("env"), QStringLiteral("ALLUSERSPROFILE=") + profile, prog};
}

} // namespace

UserSetupSources InstalledSources(const QString &prefix)
{
    const QString p = QDir::cleanPath(prefix) + u'/';
    UserSetupSources s;
    s.helpFile = p + QStringLiteral(VEMLO_INSTALL_PKGDATADIR "/VemloEGEPersonalHelp.html");
    s.mediaDir = p + QStringLiteral(VEMLO_INSTALL_PKGDATADIR);
    s.uninstaller = p + QStringLiteral(VEMLO_INSTALL_PKGLIBEXECDIR "/Uninstall_VemloEGEPersonal");
    s.stationProgram = p + QStringLiteral(VEMLO_INSTALL_BINDIR "/VemloEGE_Eng");
    s.icon = p + QStringLiteral(VEMLO_INSTALL_ICON);
    s.shared = QDir::cleanPath(prefix) == QDir::cleanPath(QStringLiteral(VEMLO_PACKAGE_PREFIX));
    return s;
}

bool IsUserSetUp(const UserSetupSources &src)
{
    const QString pr = DefaultPrDataDir();
    if (!QFileInfo(DataDirFor(pr) + QStringLiteral("setting.ini")).isFile())
        return false;
    return src.shared || QFileInfo(pr + u'/' + QLatin1String(kUninstallerFileName)).isFile();
}

QString DesktopExecLine(const QStringList &argv)
{
    QStringList parts;
    for (const QString &arg : argv) {
        if (arg.isEmpty() || hasControl(arg))
            return QString();
        QString q;
        for (const QChar c : arg) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                q += u'\\';
            q += c;
            if (c == u'%')
                q += u'%';
        }
        parts << u'"' + q + u'"';
    }
    return escapeValue(parts.join(u' '));
}

QByteArray DesktopEntryText(const QString &name, const QString &comment, const QStringList &argv,
                            const QString &icon, const QString &tryExec)
{
    QString t;
    t += QStringLiteral("[Desktop Entry]\n");
    t += QStringLiteral("Type=Application\n");
    t += QStringLiteral("Version=1.4\n");
    t += QStringLiteral("Name=") + escapeValue(name) + u'\n';
    t += QStringLiteral("Comment=") + escapeValue(comment) + u'\n';
    if (!tryExec.isEmpty())
        t += QStringLiteral("TryExec=") + escapeValue(tryExec) + u'\n';
    t += QStringLiteral("Exec=") + DesktopExecLine(argv) + u'\n';
    if (!icon.isEmpty())
        t += QStringLiteral("Icon=") + escapeValue(icon) + u'\n';
    t += QStringLiteral("Terminal=false\n");
    t += QStringLiteral("Categories=Education;Languages;\n");
    return t.toUtf8();
}

bool RunUserSetup(const UserSetupSources &src, QString *error)
{
    const QString pr = DefaultPrDataDir();
    if (pr.isEmpty() || hasControl(pr))
        return fail(error, QStringLiteral("Недопустимая папка данных: %1").arg(pr));
    const QString dataDir = DataDirFor(pr);
    if (!QDir().mkpath(dataDir))
        return fail(error, QStringLiteral("Не удалось создать папку: %1").arg(dataDir));

    // Settings: only the installation's own keys; the rest is the user's.
    // RootDir is where the prompts and melodies are read from.
    const QString ini = dataDir + QStringLiteral("setting.ini");
    const QString rootDir = src.shared ? QDir::cleanPath(src.mediaDir) + u'/' : dataDir;
    if (src.shared && !QFileInfo(src.mediaDir + QStringLiteral("/Sound")).isDir())
        return fail(error, QStringLiteral("Файлы установки не найдены: %1").arg(src.mediaDir + QStringLiteral("/Sound")));
    IniWriteString(ini, QStringLiteral("options"), QStringLiteral("RootDir"), rootDir);
    IniWriteString(ini, QStringLiteral("options"), QStringLiteral("DefineUpdate"),
                   QStringLiteral(VEMLO_UPDATE_LEVEL));
    if (IniReadString(ini, QStringLiteral("options"), QStringLiteral("RootDir"), QString()) != rootDir)
        return fail(error, QStringLiteral("Не удалось записать файл: %1").arg(ini));

    if (src.shared) {
        // Copies an earlier set-up of this user made stay unused; the
        // uninstaller removes them with the data folder.
        if (!QFileInfo(src.helpFile).isFile())
            return fail(error, QStringLiteral("Файл установки не найден: %1").arg(src.helpFile));
    } else if (!copyFile(src.helpFile, dataDir + QLatin1String("VemloEGEPersonalHelp.html"), kData, error)) {
        return false;
    }
    for (const auto &[folder, pattern] :
         {std::pair{QStringLiteral("Sound"), QStringLiteral("*.wav")},
          std::pair{QStringLiteral("Music"), QStringLiteral("*.mp3")}}) {
        const QDir from(src.mediaDir + u'/' + folder);
        const QStringList files = from.entryList({pattern}, QDir::Files);
        if (files.isEmpty())
            return fail(error, QStringLiteral("Файлы установки не найдены: %1").arg(from.path()));
        if (src.shared)
            continue;
        for (const QString &f : files)
            if (!copyFile(from.filePath(f), dataDir + folder + u'/' + f, kData, error))
                return false;
    }

    const QString self = src.shared ? src.uninstaller : pr + u'/' + QLatin1String(kUninstallerFileName);
    if (src.shared) {
        if (!QFileInfo(self).isExecutable())
            return fail(error, QStringLiteral("Файл установки не найден: %1").arg(self));
    } else if (!copyFile(src.uninstaller, self, kProgram, error)) {
        return false;
    }

    // Menu group and desktop shortcut.
    const QString shellFolders = QString::fromUtf8(kShellFoldersKey);
    const QString programs = RegReadKeyString(HKCU, shellFolders, QStringLiteral("Programs"));
    const QString desktop = RegReadKeyString(HKCU, shellFolders, QStringLiteral("Desktop"));
    if (programs.isEmpty() || desktop.isEmpty())
        return fail(error, QStringLiteral("Не найдены папки меню и рабочего стола"));
    const QString product = QString::fromUtf8(kProductName);
    const QStringList station = withProfile(src.stationProgram);
    const QStringList uninstall = withProfile(self);
    if (DesktopExecLine(station).isEmpty() || DesktopExecLine(uninstall).isEmpty())
        return fail(error, QStringLiteral("Недопустимый путь программы: %1").arg(self));
    const QString comment = QStringLiteral("Тренажёр устной части ЕГЭ по английскому языку");
    // TryExec hides the entries once the programs are gone.
    const QByteArray stationEntry = DesktopEntryText(product, comment, station, src.icon, src.stationProgram);
    const QString group = programs + u'/' + QString::fromUtf8(kMenuGroupName);
    const QString stationMenuEntry = group + u'/' + QLatin1String(kMenuStationEntry);
    if (src.shared) {
        // the system's menu entry starts the station; a second one would
        // show it twice
        QFile::remove(stationMenuEntry);
    } else if (!writeFile(stationMenuEntry, stationEntry, kData, error)) {
        return false;
    }
    if (!writeFile(group + u'/' + QLatin1String(kMenuUninstallEntry),
                   DesktopEntryText(QStringLiteral("Удаление ") + product,
                                    QStringLiteral("Удаление программы ") + product, uninstall, src.icon, self),
                   kData, error)
        || !writeFile(desktop + u'/' + QString::fromUtf8(kDesktopShortcutName), stationEntry, kProgram, error))
        return false;

    // Installed-programs entry.
    const QString key = QString::fromUtf8(kUninstallKey);
    RegWriteKeyString(HKCU, key, QStringLiteral("DisplayName"), product);
    RegWriteKeyString(HKCU, key, QStringLiteral("DisplayVersion"), QStringLiteral("1.2"));
    RegWriteKeyString(HKCU, key, QStringLiteral("Publisher"), QStringLiteral("Vemlo"));
    RegWriteKeyString(HKCU, key, QStringLiteral("URLInfoAbout"), QStringLiteral(VEMLO_MAKER_SITE));
    RegWriteKeyString(HKCU, key, QStringLiteral("InstallLocation"), dataDir);
    RegWriteKeyString(HKCU, key, QStringLiteral("DisplayIcon"), src.icon);
    RegWriteKeyString(HKCU, key, QStringLiteral("UninstallString"), self);
    if (RegReadKeyString(HKCU, key, QStringLiteral("UninstallString")) != self)
        return fail(error, QStringLiteral("Не удалось записать список установленных программ"));
    return true;
}
