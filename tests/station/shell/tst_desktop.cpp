// The station as a desktop program: the face it picks, its command line,
// and one station per data folder, a second start bringing the first one's
// window to the front.
#include "FrontRequest.h"
#include "InstanceMarker.h"
#include "ProgramOptions.h"
#include "StationFont.h"
#include "../../support/StationSandbox.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <future>

class TestDesktop : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // First: Qt lists its fonts once per process, and this must come before.
    void wineTahomaThroughFontconfig()
    {
        const QStringList files = WineTahomaFiles();
        if (files.size() < 2)
            QSKIP("Wine's Tahoma files are not installed (fonts-wine)");
        QVERIFY(files.constFirst().endsWith("/wine/fonts/tahoma.ttf"));
        QVERIFY(files.constLast().endsWith("/wine/fonts/tahomabd.ttf"));
        const bool systemTahoma = QProcess::execute("sh", {"-c", "fc-list Tahoma | grep -q ."}) == 0;
        AddWineTahomaToFontconfig(files);
        // Qt's list names the family with both faces before the station
        // chooses its face, so the choice needs no file of its own
        QVERIFY(QFontDatabase::families().contains("Tahoma"));
        QVERIFY(QFontDatabase::styles("Tahoma").contains("Bold"));
        QCOMPARE(StationFontFamily(), QString("Tahoma"));
        if (!systemTahoma)
            QVERIFY(QFontDatabase::applicationFontFamilies(0).isEmpty()); // nothing loaded twice
    }

    void fontChoice_data()
    {
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<bool>("wineFont");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("expected"); // "<wine>": Wine's font file
        QTest::newRow("Tahoma known to fontconfig") << QStringList{"DejaVu Sans", "Tahoma"} << true << "DejaVu Sans"
                                                    << "Tahoma";
        QTest::newRow("name in other case") << QStringList{"tahoma"} << false << "" << "tahoma";
        QTest::newRow("only Wine's file") << QStringList{"DejaVu Sans"} << true << "DejaVu Sans" << "<wine>";
        QTest::newRow("neither: fontconfig's match") << QStringList{"DejaVu Sans", "Liberation Sans"} << false
                                                     << "Liberation Sans" << "Liberation Sans";
        QTest::newRow("nothing at all") << QStringList{} << false << "" << "DejaVu Sans";
    }
    void fontChoice()
    {
        QFETCH(QStringList, families);
        QFETCH(bool, wineFont);
        QFETCH(QString, match);
        QFETCH(QString, expected);
        QTemporaryDir data;
        const QString other = data.filePath("other");
        const QString withWine = data.filePath("share");
        const QString file = withWine + "/wine/fonts/tahoma.ttf";
        if (wineFont) {
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (expected == "<wine>")
            expected = file;
        QCOMPARE(ChooseStationFont(families, {other, withWine}, match), expected);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode"); // -1: the program starts
        QTest::newRow("no arguments") << QStringList{"prog"} << -1;
        QTest::newRow("--help") << QStringList{"prog", "--help"} << 0;
        QTest::newRow("-h") << QStringList{"prog", "-h"} << 0;
        QTest::newRow("--version") << QStringList{"prog", "--version"} << 0;
        QTest::newRow("-v") << QStringList{"prog", "-v"} << 0;
        QTest::newRow("unknown option") << QStringList{"prog", "--frobnicate"} << 2;
        QTest::newRow("stray argument") << QStringList{"prog", "file.txt"} << 2;
        QTest::newRow("Qt's own option") << QStringList{"prog", "-platform", "offscreen"} << -1;
        QTest::newRow("Qt's own flag") << QStringList{"prog", "-reverse"} << -1;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        const std::optional<int> rc = HandleProgramOptions(args, QStringLiteral("Проверка."));
        QCOMPARE(rc.value_or(-1), exitCode);
        QByteArrayList argv;
        for (const QString &a : args)
            argv << a.toUtf8();
        std::vector<char *> ptrs;
        for (QByteArray &a : argv)
            ptrs.push_back(a.data());
        QCOMPARE(AsksForProgramInfo(int(ptrs.size()), ptrs.data()), args.size() > 1);
    }

    void frontRequestShowsWindow()
    {
        const QString socket = dir.filePath("front.sock");
        FrontRequestServer server(socket);
        QVERIFY(server.isListening());
        QWidget w;
        w.setWindowTitle("Станция");
        w.showMinimized();
        server.setWindow(&w);
        QSignalSpy spy(&server, &FrontRequestServer::frontRequested);
        auto asked = std::async(std::launch::async, [socket] { return RequestFront(socket, 5000); });
        QTRY_COMPARE(spy.size(), 1);
        QTRY_VERIFY(asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QVERIFY(asked.get());
        QVERIFY(w.isVisible());
        QVERIFY(!w.isMinimized());
        // nobody listening: no confirmation, no hang
        QVERIFY(!RequestFront(dir.filePath("nobody.sock"), 1000));
    }

    // The real program, twice on one data folder: the second start asks the
    // first to come to the front and ends; the first goes on.
    void secondStartBringsFirstForward()
    {
        const QString root = dir.filePath("station");
        const QString all = root + "/all";
        const QProcessEnvironment env = stationtest::StationSandbox(root, all);
        if (QTest::currentTestFailed())
            return;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/run"));
        const QString socket = FrontRequestSocketPath(all);

        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(VEMLO_STATION_EXE, {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(IsStationRunningMarker(all) && QFile::exists(socket), 60000);
        // the first answers once its start-up is done (slow under the
        // sanitizers); the second start then finds it ready
        QTRY_VERIFY_WITH_TIMEOUT(RequestFront(socket, 1000), 60000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(VEMLO_STATION_EXE, {});
        QVERIFY(second.waitForFinished(60000));
        const QString err = QString::fromUtf8(second.readAllStandardError());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(err.contains("выведено на передний план"), qPrintable(err));
        QCOMPARE(first.state(), QProcess::Running);
        // the first keeps its private temporary folder; the second made none
        const QStringList temps =
            QDir(root + "/tmp").entryList({QStringLiteral("VemloEGE-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(temps.size(), 1);
        const QFile::Permissions perms = QFileInfo(root + "/tmp/" + temps.constFirst()).permissions();
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(perms & owner, owner);
        QCOMPARE(perms & others, QFile::Permissions());

        first.terminate();
        if (!first.waitForFinished(20000)) {
            first.kill();
            first.waitForFinished();
        }
    }

    // The program without the plugin of its parts past the first window
    // (sound, variants, network): it says so on stderr and in a box, and
    // does not crash.
    void missingModuleIsTold()
    {
        const QString root = dir.filePath("lone");
        const QProcessEnvironment env = stationtest::StationSandbox(root, root + "/all");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QDir().mkpath(root + "/bin"));
        const QString exe = root + "/bin/VemloEGE_Eng";
        QVERIFY(QFile::copy(VEMLO_STATION_EXE, exe));

        QProcess station;
        station.setProcessEnvironment(env);
        station.start(exe, {});
        QVERIFY(station.waitForStarted());
        QString err;
        QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(station.readAllStandardError()),
                                  err.contains("Не удалось загрузить часть программы")
                                      || station.state() != QProcess::Running),
                                 60000);
        QVERIFY2(err.contains("vemlo-station-parts.so не найден"), qPrintable(err));
        // the box waits for the student
        QCOMPARE(station.state(), QProcess::Running);
        station.kill();
        station.waitForFinished();
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
