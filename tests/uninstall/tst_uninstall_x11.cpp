// The window check against real X11 windows of another process.
#include "WindowTitles.h"

#include <QProcess>
#include <QtTest>

class TestUninstallX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("VEMLO_TEST_ENV") || qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the test display (scripts/with-test-env)");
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
        QVERIFY(p.waitForReadyRead(20000));
        QList<TopLevelWindow> wins;
        // The window maps asynchronously; look until its title is there.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                wins = X11TopLevelWindows();
                for (const auto &w : wins)
                    if (w.title == args.last())
                        return true;
                return false;
            }(),
            20000);
        for (const auto &w : wins)
            if (w.title == args.last())
                QCOMPARE(w.hasOwner, args.size() > 1);
        QCOMPARE(DetectWindowVemloOGEEGE(wins), running);
        p.kill();
        p.waitForFinished();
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
