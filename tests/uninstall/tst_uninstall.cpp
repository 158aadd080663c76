// The uninstaller's window: the running-station check, the question, the
// removal of what the installation made, the log and the progress bar.
#include "InstallLayout.h"
#include "InstanceMarker.h"
#include "Param.h"
#include "UninstallForm.h"
#include "FileOps.h"
#include "../support/AccessibilityAudit.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

void touch(const QString &path, const QByteArray &data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Every file and folder under root with its content, links as their target.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> m;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo fi(p);
        QByteArray v;
        if (fi.isSymLink())
            v = "link:" + fi.symLinkTarget().toUtf8();
        else if (fi.isDir())
            v = "dir";
        else {
            QFile f(p);
            v = f.open(QIODevice::ReadOnly) ? f.readAll() : "unreadable";
        }
        m.insert(QDir(root).relativeFilePath(p), v);
    }
    return m;
}

const QString HKCU = QStringLiteral("HKEY_CURRENT_USER");

} // namespace

class TestUninstall : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString P, home, apps, desktop, group, shortcut, dataDir, self;
    QStringList asked, infos, errors, regMessages;
    bool answer = true;
    QList<TopLevelWindow> windows;

    UninstallHooks hooks()
    {
        UninstallHooks h;
        h.ask = [this](QWidget *, const QString &c, const QString &t) {
            asked << c + "|" + t;
            return answer;
        };
        h.info = [this](QWidget *, const QString &c, const QString &t) { infos << c + "|" + t; };
        h.error = [this](QWidget *, const QString &c, const QString &t) { errors << c + "|" + t; };
        h.topLevelWindows = [this] { return windows; };
        // stationMarker keeps its default: the real marker.
        return h;
    }

    // Lays out an installation with `files` files in the data folder, plus
    // things of other programs that must survive.
    void install(int files)
    {
        touch(dataDir + "setting.ini", "[options]\r\nRootDir=" + dataDir.toUtf8() + "\r\nDefineUpdate=10\r\n");
        touch(dataDir + "VemloEGEPersonalHelp.html", "<html></html>");
        touch(dataDir + "Sound/Start speaking.wav");
        touch(dataDir + "Music/1.mp3");
        touch(dataDir + ".hidden");
        touch(dataDir + "Records/01.02.2026/10А/Иванов Иван/Answer1.wav");
        ::chmod(QFile::encodeName(dataDir + "setting.ini").constData(), 0444);
        ::chmod(QFile::encodeName(dataDir + "Records/01.02.2026").constData(), 0555);
        for (int i = 6; i < files; ++i)
            touch(dataDir + QString("Пакет 1/v%1.vrf").arg(i));
        RegWriteKeyString(HKCU, kUninstallKey, "DisplayName", kProductName);
        RegWriteKeyString(HKCU, kUninstallKey, "UninstallString", self);
        touch(group + "/" + kMenuStationEntry, "[Desktop Entry]\n");
        touch(group + "/" + kMenuUninstallEntry, "[Desktop Entry]\n");
        touch(shortcut, "[Desktop Entry]\n");
        touch(self, "\x7f" "ELF");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        P = tmp.filePath("all users");
        home = tmp.filePath("home dir");
        qputenv("ALLUSERSPROFILE", P.toUtf8());
        qputenv("HOME", home.toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        qputenv("XDG_RUNTIME_DIR", tmp.filePath("run").toUtf8());
        QDir().mkpath(tmp.filePath("run"));
        SetRegistryMessageHandler([this](const QString &t) { regMessages << t; });
        apps = home + "/.local/share/applications";
        desktop = home + "/Desktop";
        group = apps + "/" + QString(kMenuGroupName);
        shortcut = desktop + "/" + QString(kDesktopShortcutName);
        dataDir = P + "/VemloEGEPersonal/";
        self = P + "/Uninstall_VemloEGEPersonal";
        // Things of other programs.
        touch(P + "/Other/keep.txt");
        touch(P + "/VemloEGEPersonal-old/keep.txt");
        touch(apps + "/other.desktop");
        touch(desktop + "/other.desktop");
        touch(home + "/notes.txt");
        RegWriteKeyString(HKCU, "Software\\Other", "V", "1");
        RegWriteKeyString(HKCU, QString(kUninstallKey) + "Other", "V", "2");
    }

    // A screen reader can use the window: every control named by what it
    // does, no designer names, no two controls under one name.
    void accessibleNames()
    {
        UninstallHooks hooks;
        hooks.ask = [](QWidget *, const QString &, const QString &) { return false; };
        UninstallWindow form(hooks);
        form.show();
        const QStringList problems = a11y::Audit(&form);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        form.close();
    }
    void init()
    {
        asked.clear();
        infos.clear();
        errors.clear();
        regMessages.clear();
        answer = true;
        windows.clear();
    }
    void cleanup()
    {
        // Leave no installation behind for the next case.
        MyRemoveDirQuiet(dataDir);
        MyRemoveDirQuiet(group);
        QFile::remove(shortcut);
        QFile::remove(self);
        RegDeleteKeyTree(HKCU, kUninstallKey);
    }

    void windowCheck_data()
    {
        QTest::addColumn<QList<TopLevelWindow>>("wins");
        QTest::addColumn<bool>("running");
        using W = TopLevelWindow;
        QTest::newRow("none") << QList<W>{} << false;
        QTest::newRow("station") << QList<W>{{"VemloЕГЭ English Персональный 1.2", false}} << true;
        QTest::newRow("station among others")
            << QList<W>{{"Терминал", false}, {"VemloЕГЭ English Персональный 1.2", false}} << true;
        QTest::newRow("uninstaller") << QList<W>{{"Удаление VemloЕГЭ English Персональный", false}} << false;
        QTest::newRow("owned window") << QList<W>{{"VemloЕГЭ English Персональный", true}} << false;
        QTest::newRow("other edition") << QList<W>{{"VemloОГЭ English Персональный", false}} << false;
        QTest::newRow("name beyond 255 characters")
            << QList<W>{{QString(250, 'x') + "VemloЕГЭ English Персональный", false}} << false;
        QTest::newRow("name within 255 characters")
            << QList<W>{{QString(200, 'x') + "VemloЕГЭ English Персональный", false}} << true;
    }
    void windowCheck()
    {
        QFETCH(QList<TopLevelWindow>, wins);
        QFETCH(bool, running);
        QCOMPARE(DetectWindowVemloOGEEGE(wins), running);
    }

    void layout()
    {
        UninstallWindow form(hooks());
        QCOMPARE(form.windowTitle(), QString("Удаление VemloЕГЭ English Персональный"));
        QCOMPARE(form.size(), QSize(413, 305));
        QCOMPARE(form.statusLabel->text(), QString("Выполняется удаление..."));
        QCOMPARE(form.progressCaption->text(), QString("Ход процесса:"));
        QCOMPARE(form.closeButton->text(), QString("Закрыть"));
        QCOMPARE(form.progressBar->value(), 0);
        QCOMPARE(form.progressBar->maximum(), 100);
        QVERIFY(form.removalLog->isReadOnly());
        QCOMPARE(form.removalTimer->interval(), 500);
        QVERIFY(!form.removalTimer->isActive());
        for (const char *n : {"Label1", "Label2", "ProgressBar1", "Memo1", "Button1", "Timer1"})
            QVERIFY2(form.findChild<QObject *>(n), n);
    }

    void removesTheInstallation()
    {
        install(8);
        const auto before = snapshot(tmp.path());
        UninstallWindow form(hooks());
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 20000);
        QCOMPARE(asked, QStringList{"Удаление VemloЕГЭ English|Будет выполнено удаление программы VemloЕГЭ "
                                    "English Персональный. Продолжить?"});
        QCOMPARE(infos, QStringList{"Завершено|Удаление завершено! Программа деинсталяции будет удалена при "
                                    "следующей перезагрузке."});
        QVERIFY(errors.isEmpty());
        QVERIFY(regMessages.isEmpty());
        QCOMPARE(form.statusLabel->text(), QString("Готово!"));

        // Nothing of the installation is left; everything else is as it was.
        QVERIFY(!QFileInfo::exists(dataDir));
        QVERIFY(!QFileInfo::exists(group));
        QVERIFY(!QFileInfo::exists(shortcut));
        QVERIFY(!QFileInfo::exists(self));
        QCOMPARE(RegReadKeyString(HKCU, kUninstallKey, "DisplayName"), QString());
        RegDeleteKeyTree(HKCU, kUninstallKey); // the read above made it again
        QCOMPARE(RegReadKeyString(HKCU, "Software\\Other", "V"), QString("1"));
        QCOMPARE(RegReadKeyString(HKCU, QString(kUninstallKey) + "Other", "V"), QString("2"));
        auto after = snapshot(tmp.path());
        auto expected = before;
        for (const QString &k : before.keys())
            if (k.startsWith("all users/VemloEGEPersonal/") || k == "all users/VemloEGEPersonal"
                || k.startsWith("home dir/.local/share/applications/" + QString(kMenuGroupName))
                || k == "home dir/Desktop/" + QString(kDesktopShortcutName)
                || k == "all users/Uninstall_VemloEGEPersonal" || k.contains("/registry/"))
                expected.remove(k);
        for (auto *m : {&after, &expected})
            for (const QString &k : m->keys())
                if (k.contains("/registry/") || k.startsWith("run"))
                    m->remove(k);
        QCOMPARE(after, expected);

        // The log: heading, one line per file (folders not listed), end line.
        const QStringList log = form.removalLog->toPlainText().split('\n');
        QCOMPARE(log.first(), QString("Удаление файлов и папок"));
        QCOMPARE(log.last(), QString("Завершено."));
        QStringList files = log.mid(1, log.size() - 2);
        files.sort();
        QStringList want{".hidden", "1.mp3", "Answer1.wav", "Start speaking.wav", "VemloEGEPersonalHelp.html",
                         "setting.ini", "v6.vrf", "v7.vrf", kMenuStationEntry, kMenuUninstallEntry};
        want.sort();
        QCOMPARE(files, want);
    }

    void progress_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("few files") << 8;
        QTest::newRow("more than 20 files") << 25;
    }
    void progress()
    {
        QFETCH(int, files);
        install(files);
        UninstallWindow form(hooks());
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 20000);
        const QList<int> h = form.progressHistory();
        QVERIFY(h.size() >= 3);
        QCOMPARE(h.last(), 100);
        QCOMPARE(h[h.size() - 2], 99);
        for (int v : h)
            QVERIFY(v >= 0 && v <= 100);
        const qsizetype first100 = h.indexOf(100);
        if (files > 20) {
            // 100 during the data folder, down to 99, back to 100.
            QVERIFY(first100 < h.size() - 2);
            QVERIFY(h.mid(first100, h.size() - 2 - first100).count(100) == h.size() - 2 - first100);
        } else {
            QCOMPARE(first100, h.size() - 1);
        }
    }

    void answerNoTouchesNothing()
    {
        install(8);
        const auto before = snapshot(tmp.path());
        answer = false;
        UninstallWindow form(hooks());
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 20000);
        QCOMPARE(asked.size(), 1);
        QVERIFY(infos.isEmpty());
        QCOMPARE(snapshot(tmp.path()), before);
        QVERIFY(form.removalLog->toPlainText().isEmpty());
    }

    void runningStationRefuses_data()
    {
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("window");
        QTest::newRow("marker held") << true << false;
        QTest::newRow("window open") << false << true;
        QTest::newRow("both") << true << true;
    }
    void runningStationRefuses()
    {
        QFETCH(bool, marker);
        QFETCH(bool, window);
        install(8);
        std::unique_ptr<StationInstanceMarker> m;
        if (marker) {
            m = std::make_unique<StationInstanceMarker>(P);
            QVERIFY(m->isHeld());
        }
        if (window)
            windows = {{"VemloЕГЭ English Персональный 1.2", false}};
        const auto before = snapshot(tmp.path());
        UninstallWindow form(hooks());
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 20000);
        QCOMPARE(errors, QStringList{"Ошибка запуска установки|Обнаружено не закрытое приложение VemloЕГЭ "
                                     "English Персональный. Завершите это приложение, затем перезапустите "
                                     "программу деинсталяции."});
        QVERIFY(asked.isEmpty());
        QVERIFY(!form.removalTimer->isActive());
        QCOMPARE(snapshot(tmp.path()), before);
    }

    void closeBeforeTimer()
    {
        install(8);
        const auto before = snapshot(tmp.path());
        UninstallWindow form(hooks());
        form.show();
        QTRY_VERIFY(form.removalTimer->isActive());
        QTest::mouseClick(form.closeButton, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QTest::qWait(800); // past the moment the timer would have fired
        QVERIFY(asked.isEmpty());
        QCOMPARE(snapshot(tmp.path()), before);
    }

private:
    static void MyRemoveDirQuiet(const QString &d) { MyRemoveDir(d); }
};

QTEST_MAIN(TestUninstall)
#include "tst_uninstall.moc"
