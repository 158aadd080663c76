// cmake --install into a prefix, the per-user set-up into a sandbox
// profile and home, then the uninstaller: nothing the installation made is
// left, nothing else is touched.
#include "FileOps.h"
#include "InstanceMarker.h"
#include "InstallLayout.h"
#include "Param.h"
#include "UninstallForm.h"
#include "UserSetup.h"
#include "../support/StationSandbox.h"

#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString HKCU = QStringLiteral("HKEY_CURRENT_USER");

QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> m;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = QDir(root).relativeFilePath(p);
        if (rel.contains("/registry") || rel.startsWith("run"))
            continue; // the registry stand-in is compared by its values
        const QFileInfo fi(p);
        QByteArray v = "dir";
        if (!fi.isDir()) {
            QFile f(p);
            v = f.open(QIODevice::ReadOnly) ? f.readAll() : "unreadable";
        }
        m.insert(rel, v);
    }
    return m;
}

void touch(const QString &path, const QByteArray &data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Format of a WAV file: {format tag, channels, rate, bits}.
QList<int> wavFormat(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray h = f.read(36);
    if (h.size() < 36 || !h.startsWith("RIFF") || h.mid(8, 8) != "WAVEfmt ")
        return {};
    auto u16 = [&](int o) { return int(quint8(h[o]) | quint8(h[o + 1]) << 8); };
    auto u32 = [&](int o) { return int(u16(o) | u16(o + 2) << 16); };
    return {u16(20), u16(22), u32(24), u16(34)};
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString prefix;

    QProcessEnvironment sandboxEnv(const QString &profile, const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "ALLUSERSPROFILE"})
            env.remove(v);
        if (!profile.isEmpty())
            env.insert("ALLUSERSPROFILE", profile);
        env.insert("HOME", home);
        env.insert("XDG_RUNTIME_DIR", tmp.filePath("run"));
        return env;
    }
    // The same environment for the calls made in this process.
    void applyEnv(const QProcessEnvironment &env)
    {
        for (const char *v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "ALLUSERSPROFILE"})
            qunsetenv(v);
        for (const QString &k : {QString("ALLUSERSPROFILE"), QString("HOME"), QString("XDG_RUNTIME_DIR")})
            if (env.contains(k))
                qputenv(k.toUtf8(), env.value(k).toUtf8());
    }
    int runSetup(const QProcessEnvironment &env, QString *out = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(prefix + "/bin/vemlo-user-setup", {});
        if (!p.waitForFinished(120000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        QDir().mkpath(tmp.filePath("run"));
        prefix = tmp.filePath("prefix dir");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(VEMLO_CMAKE, {"--install", VEMLO_TEST_BINARY_DIR, "--prefix", prefix});
        QVERIFY(p.waitForFinished(300000));
        QVERIFY2(p.exitCode() == 0, p.readAll().constData());
        QVERIFY(QFile::exists(prefix + "/bin/vemlo-user-setup"));
        SetRegistryMessageHandler([](const QString &t) { QFAIL(qPrintable("registry message: " + t)); });
    }

    void execLine_data()
    {
        QTest::addColumn<QStringList>("argv");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringList{"/usr/bin/prog"} << "\"/usr/bin/prog\"";
        QTest::newRow("blanks") << QStringList{"/a b/prog"} << "\"/a b/prog\"";
        QTest::newRow("env and profile")
            << QStringList{"env", "ALLUSERSPROFILE=/p q", "/p q/Uninstall_VemloEGEPersonal"}
            << "\"env\" \"ALLUSERSPROFILE=/p q\" \"/p q/Uninstall_VemloEGEPersonal\"";
        QTest::newRow("quote dollar backtick") << QStringList{"/a\"$`/p"} << "\"/a\\\\\"\\\\$\\\\`/p\"";
        QTest::newRow("backslash") << QStringList{"/a\\b"} << "\"/a\\\\\\\\b\"";
        QTest::newRow("percent") << QStringList{"/100%/p"} << "\"/100%%/p\"";
        QTest::newRow("newline refused") << QStringList{"/a\nExec=evil"} << "";
        QTest::newRow("empty argument refused") << QStringList{""} << "";
    }
    void execLine()
    {
        QFETCH(QStringList, argv);
        QFETCH(QString, exec);
        QCOMPARE(DesktopExecLine(argv), exec);
    }

    void installAndUninstall_data()
    {
        QTest::addColumn<bool>("withProfile");
        QTest::newRow("ALLUSERSPROFILE with blanks") << true;
        QTest::newRow("XDG data folder") << false;
    }
    void installAndUninstall()
    {
        QFETCH(bool, withProfile);
        QTemporaryDir box(tmp.filePath("box XXXXXX"));
        const QString home = box.filePath("home dir");
        const QString profile = withProfile ? box.filePath("all users") : QString();
        const QString P = withProfile ? profile : home + "/.local/share";
        const QProcessEnvironment env = sandboxEnv(profile, home);
        applyEnv(env);
        const QString dataDir = P + "/VemloEGEPersonal/";
        const QString apps = home + "/.local/share/applications";
        const QString group = apps + "/" + QString(kMenuGroupName);
        const QString shortcut = home + "/Desktop/" + QString(kDesktopShortcutName);
        const QString self = P + "/Uninstall_VemloEGEPersonal";

        // Things of the user and of other programs.
        touch(home + "/notes.txt");
        touch(apps + "/other.desktop", "[Desktop Entry]\n");
        touch(home + "/Desktop/other file.txt");
        touch(P + "/Other/keep.txt");
        RegWriteKeyString(HKCU, "Software\\Other", "V", "1");
        const auto before = snapshot(box.path());

        QString out;
        QCOMPARE(runSetup(env, &out), 0);

        // What the set-up made.
        QCOMPARE(IniReadString(dataDir + "setting.ini", "options", "RootDir", ""), dataDir);
        QCOMPARE(IniReadInteger(dataDir + "setting.ini", "options", "DefineUpdate", -1), 10);
        QVERIFY(QFileInfo(dataDir + "VemloEGEPersonalHelp.html").size() > 1000);
        for (const char *s : {"Ready to Start", "Start speaking", "Task1", "Task2", "Task3", "Task4",
                              "question1", "question2", "question3", "question4", "question5",
                              "Task1-2022", "Task2-2022", "Task3-2022", "Task4-2022"})
            QCOMPARE(wavFormat(dataDir + "Sound/" + s + ".wav"), (QList<int>{1, 1, 44100, 16}));
        for (const char *m : {"1.mp3", "2.mp3", "3.mp3"})
            QVERIFY(QFileInfo(dataDir + "Music/" + m).size() > 10000);
        QVERIFY(QFileInfo(self).isExecutable());
        QVERIFY(QFileInfo(shortcut).isFile());
        QCOMPARE(QDir(group).entryList(QDir::Files).size(), 2);
        QCOMPARE(RegReadKeyString(HKCU, kUninstallKey, "DisplayName"), QString(kProductName));
        QCOMPARE(RegReadKeyString(HKCU, kUninstallKey, "UninstallString"), self);
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        for (const QString &entry : {group + "/" + kMenuStationEntry, group + "/" + kMenuUninstallEntry, shortcut}) {
            QFile f(entry);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray text = f.readAll();
            QVERIFY(text.contains(withProfile ? "Exec=\"env\" \"ALLUSERSPROFILE=" : "Exec=\"/"));
            if (validator.isEmpty())
                continue;
            QProcess v;
            v.setProcessChannelMode(QProcess::MergedChannels);
            v.start(validator, {entry});
            QVERIFY(v.waitForFinished(60000));
            QVERIFY2(v.exitCode() == 0 && v.readAll().trimmed().isEmpty(), qPrintable(entry));
        }

        // A second run keeps the user's settings.
        IniWriteString(dataDir + "setting.ini", "options", "Music", "2");
        QCOMPARE(runSetup(env), 0);
        QCOMPARE(IniReadString(dataDir + "setting.ini", "options", "Music", ""), QString("2"));
        // Records the station made meanwhile, read-only and hidden among them.
        touch(dataDir + "Records/01.12.2026/10А/Петров Пётр/Answer1.wav");
        touch(dataDir + "Records/01.12.2026/10А/Петров Пётр/.hidden");
        QFile::setPermissions(dataDir + "Records/01.12.2026/10А/Петров Пётр/Answer1.wav", QFile::ReadOwner);
        QFile::setPermissions(dataDir + "Records/01.12.2026", QFile::ReadOwner | QFile::ExeOwner);

        // Remove it.
        UninstallHooks hooks;
        QStringList infos;
        hooks.ask = [](QWidget *, const QString &, const QString &) { return true; };
        hooks.info = [&](QWidget *, const QString &, const QString &t) { infos << t; };
        hooks.error = [](QWidget *, const QString &, const QString &t) { QFAIL(qPrintable(t)); };
        hooks.topLevelWindows = [] { return QList<TopLevelWindow>{}; };
        UninstallWindow form(hooks);
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 60000);
        QCOMPARE(infos.size(), 1);
        QCOMPARE(form.statusLabel->text(), QString("Готово!"));

        QCOMPARE(snapshot(box.path()), before);
        QCOMPARE(RegReadKeyString(HKCU, kUninstallKey, "DisplayName"), QString());
        QCOMPARE(RegReadKeyString(HKCU, kUninstallKey, "UninstallString"), QString());
        QCOMPARE(RegReadKeyString(HKCU, "Software\\Other", "V"), QString("1"));
        // The prefix (the system's part of the installation) is not touched.
        QVERIFY(QFile::exists(prefix + "/bin/vemlo-user-setup"));
    }

    // A shared installation (the package's): the user gets settings, the
    // installed-programs entry, the uninstall entry and the desktop
    // shortcut; media, help and programs stay where the package put them,
    // and the menu keeps only the system's entry for the station.
    void sharedInstallation()
    {
        QTemporaryDir box(tmp.filePath("box XXXXXX"));
        const QString home = box.filePath("home");
        const QString P = home + "/.local/share";
        const QProcessEnvironment env = sandboxEnv(QString(), home);
        applyEnv(env);
        const QString dataDir = P + "/VemloEGEPersonal/";
        const QString group = home + "/.local/share/applications/" + QString(kMenuGroupName);
        const QString shortcut = home + "/Desktop/" + QString(kDesktopShortcutName);
        touch(home + "/Desktop/other file.txt");
        touch(home + "/.local/share/applications/other.desktop", "[Desktop Entry]\n");
        touch(home + "/.config/other.conf");
        const auto before = snapshot(box.path());

        UserSetupSources src = InstalledSources(prefix);
        QVERIFY(!src.shared); // a sandbox prefix is not the package's
        src.shared = true;
        QVERIFY(!IsUserSetUp(src));
        QString error;
        QVERIFY2(RunUserSetup(src, &error), qPrintable(error));
        QVERIFY(IsUserSetUp(src));

        QCOMPARE(IniReadString(dataDir + "setting.ini", "options", "RootDir", ""), src.mediaDir + "/");
        QVERIFY(QFileInfo(src.mediaDir + "/Sound/Task1.wav").isFile());
        QCOMPARE(QDir(dataDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"setting.ini"});
        QVERIFY(!QFile::exists(P + "/Uninstall_VemloEGEPersonal"));
        QCOMPARE(RegReadKeyString(HKCU, kUninstallKey, "UninstallString"), src.uninstaller);
        QCOMPARE(QDir(group).entryList(QDir::Files), QStringList{kMenuUninstallEntry});
        for (const QString &entry : {group + "/" + kMenuUninstallEntry, shortcut}) {
            QFile f(entry);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(entry));
            const QByteArray text = f.readAll();
            QVERIFY2(text.contains("\nTryExec=" + QFile::encodeName(entry == shortcut ? src.stationProgram
                                                                                        : src.uninstaller) + "\n"),
                     text.constData());
        }

        UninstallHooks hooks;
        hooks.ask = [](QWidget *, const QString &, const QString &) { return true; };
        hooks.info = [](QWidget *, const QString &, const QString &) {};
        hooks.error = [](QWidget *, const QString &, const QString &t) { QFAIL(qPrintable(t)); };
        hooks.topLevelWindows = [] { return QList<TopLevelWindow>{}; };
        UninstallWindow form(hooks);
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 60000);
        // nothing left, not even an empty registry stand-in
        QCOMPARE(snapshot(box.path()), before);
        QVERIFY(QFile::exists(src.uninstaller));
        QVERIFY(QFile::exists(src.mediaDir + "/Music/1.mp3"));
    }

    // The installed program finds its shared library and the plugin of its
    // parts past the first window where the installation put them: the
    // answer to a second start, which the plugin sets up, comes up, and
    // nothing is reported missing.
    void installedProgramLoadsItsParts()
    {
        QVERIFY2(QFile::exists(prefix + "/" VEMLO_STATION_PARTS_PATH), VEMLO_STATION_PARTS_PATH);
        QVERIFY2(QFile::exists(prefix + "/" VEMLO_STATION_LIB_PATH), VEMLO_STATION_LIB_PATH);
        const QString root = tmp.filePath("parts");
        const QString all = root + "/all";
        const QProcessEnvironment env = stationtest::StationSandbox(root, all);
        // the marker's folder as the program finds it
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/run"));
        const QString socket = StationMarkerPath(all) + ".sock";
        qputenv("XDG_RUNTIME_DIR", runtime);
        QProcess station;
        station.setProcessEnvironment(env);
        station.start(prefix + "/bin/VemloEGE_Eng", {});
        QVERIFY(station.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket) || station.state() != QProcess::Running, 60000);
        const bool listening = QFile::exists(socket);
        station.terminate();
        if (!station.waitForFinished(20000)) {
            station.kill();
            station.waitForFinished();
        }
        const QString err = QString::fromUtf8(station.readAllStandardError());
        QVERIFY2(listening, qPrintable(err));
        QVERIFY2(!err.contains("Не удалось загрузить"), qPrintable(err));
    }

    // --help and --version of the installed programs answer on standard
    // output without a display; an unknown option is refused.
    void commandLines_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        for (const char *prog : {"bin/VemloEGE_Eng", "bin/vemlo-user-setup",
                                 "libexec/vemlo-ege/Uninstall_VemloEGEPersonal"}) {
            const QString name = QFileInfo(prog).fileName();
            QTest::addRow("%s --help", prog) << prog << QStringList{"--help"} << 0 << "--version";
            QTest::addRow("%s -h", prog) << prog << QStringList{"-h"} << 0 << "--help";
            QTest::addRow("%s --version", prog) << prog << QStringList{"--version"} << 0 << name + " 1.2.0";
            QTest::addRow("%s --no-such-option", prog) << prog << QStringList{"--no-such-option"} << 2 << "";
        }
    }
    void commandLines()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(v);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(prefix + "/" + program, args);
        QVERIFY(p.waitForFinished(60000));
        const QString stdOut = QString::fromUtf8(p.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == exitCode, qPrintable(stdOut + stdErr));
        if (exitCode == 0) {
            QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        } else {
            QVERIFY(stdOut.isEmpty());
            QVERIFY2(stdErr.contains("no-such-option"), qPrintable(stdErr));
        }
    }

    void missingSourcesFail()
    {
        QTemporaryDir box(tmp.filePath("box XXXXXX"));
        const QProcessEnvironment env = sandboxEnv(box.filePath("p"), box.filePath("h"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Started from a copy outside any installation: nothing to copy.
        QVERIFY(QFile::copy(prefix + "/bin/vemlo-user-setup", box.filePath("vemlo-user-setup")));
        QFile::setPermissions(box.filePath("vemlo-user-setup"), QFile::ReadOwner | QFile::ExeOwner);
        p.start(box.filePath("vemlo-user-setup"), {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAll()).contains("не найден"));
        QVERIFY(!QFile::exists(box.filePath("p/Uninstall_VemloEGEPersonal")));
    }
};

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
