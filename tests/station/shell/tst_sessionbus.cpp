// Whether the start-up may look for the session bus, and the guard that
// keeps a missing bus from being launched.
#include "SessionBus.h"

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

class TestSessionBus : public QObject {
    Q_OBJECT

private slots:
    void reachable_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QString>("runtimeBus"); // what lies at $XDG_RUNTIME_DIR/bus
        QTest::addColumn<bool>("reachable");
        QTest::newRow("address given") << QByteArray("unix:path=/run/user/1000/bus") << "none" << true;
        QTest::newRow("socket in the runtime folder") << QByteArray() << "socket" << true;
        QTest::newRow("a plain file is no bus") << QByteArray() << "file" << false;
        QTest::newRow("nothing there") << QByteArray() << "none" << false;
        QTest::newRow("no runtime folder") << QByteArray() << "unset" << false;
    }
    void reachable()
    {
        QFETCH(QByteArray, address);
        QFETCH(QString, runtimeBus);
        QFETCH(bool, reachable);
        QTemporaryDir dir;
        QLocalServer server;
        if (runtimeBus == "socket")
            QVERIFY(server.listen(dir.filePath("bus")));
        if (runtimeBus == "file") {
            QFile f(dir.filePath("bus"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QByteArray runtime = runtimeBus == "unset" ? QByteArray() : QFile::encodeName(dir.path());
        QCOMPARE(SessionBusReachable(address, runtime), reachable);
    }

    void guardRestores()
    {
        QTemporaryDir dir;
        const QByteArray oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
        {
            NoBusAutolaunchGuard guard;
            QVERIFY(guard.active());
            const QByteArray set = qgetenv("DBUS_SESSION_BUS_ADDRESS");
            QVERIFY(set.startsWith("unix:path="));
            QVERIFY(!QFile::exists(QString::fromLocal8Bit(set.mid(10)))); // nothing to connect to
        }
        QVERIFY(!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/somewhere/bus");
        {
            NoBusAutolaunchGuard guard; // a bus is there: left alone
            QVERIFY(!guard.active());
        }
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("unix:path=/somewhere/bus"));
        if (oldAddress.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", oldAddress);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }
};

QTEST_GUILESS_MAIN(TestSessionBus)
#include "tst_sessionbus.moc"
