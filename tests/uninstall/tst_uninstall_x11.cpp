// The window check against real X11 windows of another process.
#include "InstallLayout.h"
#include "WindowTitles.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
bool windowTitled(const QString &title)
{
    for (const auto &w : X11TopLevelWindows())
        if (w.title == title)
            return true;
    return false;
}
// Waits, without racing, until the window is there (or gone). Windows of a
// loaded machine can take long to appear.
bool waitWindow(const QString &title, bool present = true, int timeoutMs = 90000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (windowTitled(title) != present) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(200);
    }
    return true;
}
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}
} // namespace

class TestUninstallX11 : public QObject {
    Q_OBJECT
    // A display of this test's own, so windows of other tests cannot mix in.
    QProcess xvfb;

private slots:
    void initTestCase()
    {
        const QString exe = QStandardPaths::findExecutable("Xvfb");
        if (exe.isEmpty())
            QSKIP("Xvfb is not installed");
        xvfb.start(exe, {"-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        QVERIFY(xvfb.waitForStarted());
        QByteArray number;
        QTRY_VERIFY_WITH_TIMEOUT((number += xvfb.readAllStandardOutput()).contains('\n'), 20000);
        qputenv("DISPLAY", ":" + number.trimmed());
    }
    void cleanupTestCase()
    {
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            if (!xvfb.waitForFinished(10000))
                xvfb.kill();
            xvfb.waitForFinished();
        }
    }

    void titles_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("running");
        QTest::newRow("station") << QStringList{"VemloЕГЭ English Персональный 1.2"} << true;
        QTest::newRow("another uninstaller")
            << QStringList{"Удаление VemloЕГЭ English Персональный"} << false;
        QTest::newRow("unrelated") << QStringList{"Текстовый редактор"} << false;
        QTest::newRow("station title only on a transient window")
            << QStringList{"Другое окно", "VemloЕГЭ English Персональный 1.2"} << false;
    }
    void titles()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, running);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        p.setProcessEnvironment(env);
        p.start(VEMLO_TEST_WINDOW, args);
        QVERIFY(p.waitForStarted());
        QVERIFY(p.waitForReadyRead(90000));
        QList<TopLevelWindow> wins;
        // The window maps asynchronously; look until its title is there.
        QVERIFY(waitWindow(args.last()));
        wins = X11TopLevelWindows();
        for (const auto &w : wins)
            if (w.title == args.last())
                QCOMPARE(w.hasOwner, args.size() > 1);
        QCOMPARE(DetectWindowVemloOGEEGE(wins), running);
        p.kill();
        p.waitForFinished();
    }

    // The uninstaller program itself, its boxes answered with Enter (the
    // default button: Yes, OK).
    void uninstallerProgram_data()
    {
        QTest::addColumn<bool>("stationOpen");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("station open: refuses") << true << QStringList{"Ошибка запуска установки"};
        QTest::newRow("removes") << false << QStringList{"Удаление VemloЕГЭ English", "Завершено"};
    }
    void uninstallerProgram()
    {
        QFETCH(bool, stationOpen);
        QFETCH(QStringList, boxes);
        const QString xdotool = QStandardPaths::findExecutable("xdotool");
        if (xdotool.isEmpty())
            QSKIP("xdotool is not installed");
        QTemporaryDir box;
        const QString P = box.filePath("all users");
        const QString dataFile = P + "/VemloEGEPersonal/Records/a b/Answer1.wav";
        const QString self = P + "/" + QString(kUninstallerFileName);
        touch(dataFile);
        touch(self);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("ALLUSERSPROFILE", P);
        env.insert("HOME", box.filePath("home"));
        env.insert("XDG_RUNTIME_DIR", box.path());
        env.remove("XDG_CONFIG_HOME");
        env.remove("XDG_DATA_HOME");

        QProcess station;
        station.setProcessChannelMode(QProcess::MergedChannels);
        if (stationOpen) {
            station.setProcessEnvironment(env);
            station.start(VEMLO_TEST_WINDOW, {"VemloЕГЭ English Персональный 1.2"});
            QVERIFY(station.waitForStarted());
            QVERIFY2(waitWindow("VemloЕГЭ English Персональный 1.2"),
                     qPrintable(QString("station state %1, xvfb state %2, output: %3")
                                    .arg(station.state())
                                    .arg(xvfb.state())
                                    .arg(QString::fromUtf8(station.readAll()))));
        }
        QProcess un;
        un.setProcessChannelMode(QProcess::MergedChannels);
        un.setProcessEnvironment(env);
        un.start(VEMLO_UNINSTALLER, {});
        QVERIFY(un.waitForStarted());
        auto seenWindows = [&] {
            QStringList seen;
            for (const auto &w : X11TopLevelWindows())
                seen << w.title;
            return seen.join(" | ");
        };
        // Each box is answered with Enter until the next box is up (or, for
        // the last one, until the program has ended). A box that is still
        // there gets Enter again: one reading of the window list that misses
        // it must not count as an answer.
        for (int i = 0; i < boxes.size(); ++i) {
            const QString &caption = boxes[i];
            if (!waitWindow(caption)) {
                const QString seen = seenWindows();
                un.kill();
                un.waitForFinished();
                QFAIL(qPrintable(caption + " not shown; windows: " + seen + "; output: "
                                 + QString::fromUtf8(un.readAll())));
            }
            const bool last = i + 1 == boxes.size();
            QDeadlineTimer deadline(60000);
            for (;;) {
                if (last ? un.state() == QProcess::NotRunning : windowTitled(boxes[i + 1]))
                    break;
                if (deadline.hasExpired()) {
                    const QString seen = seenWindows();
                    un.kill();
                    un.waitForFinished();
                    QFAIL(qPrintable("no answer to " + caption + "; windows: " + seen
                                     + "; output: " + QString::fromUtf8(un.readAll())));
                }
                if (windowTitled(caption))
                    QProcess::execute(xdotool, {"key", "Return"});
                un.waitForFinished(300);
            }
        }
        QCOMPARE(un.exitStatus(), QProcess::NormalExit);
        QCOMPARE(un.exitCode(), 0);
        QCOMPARE(QFile::exists(dataFile), stationOpen);
        QCOMPARE(QFile::exists(self), stationOpen);
        if (stationOpen) {
            station.kill();
            station.waitForFinished();
        }
    }

    void noDisplay()
    {
        const QByteArray saved = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        QVERIFY(X11TopLevelWindows().isEmpty());
        qputenv("DISPLAY", ":987654"); // no such server
        QVERIFY(X11TopLevelWindows().isEmpty());
        qputenv("DISPLAY", saved);
    }
};

QTEST_GUILESS_MAIN(TestUninstallX11)
#include "tst_uninstall_x11.moc"
