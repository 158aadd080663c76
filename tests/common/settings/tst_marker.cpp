// The station's single-instance marker as the uninstaller sees it.
#include "InstanceMarker.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestMarker : public QObject {
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase()
    {
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    }
    void heldAndReleased()
    {
        const QString a = home.filePath("profile a");
        const QString b = home.filePath("profile b");
        QVERIFY(!IsStationRunningMarker(a));
        {
            StationInstanceMarker m(a);
            QVERIFY(m.isHeld());
            QVERIFY(IsStationRunningMarker(a));
            QVERIFY(!IsStationRunningMarker(b)); // another data folder is independent
            StationInstanceMarker second(a);
            QVERIFY(!second.isHeld());
        }
        QVERIFY(!IsStationRunningMarker(a));
        QVERIFY(StationMarkerPath(a).startsWith(home.path()));
    }
    void staleMarkerOfDeadProcess()
    {
        // A lock left by a process that has ended does not count.
        const QString a = home.filePath("profile c");
        const QString path = StationMarkerPath(a);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QProcess p;
        p.start("true");
        QVERIFY(p.waitForFinished());
        const qint64 deadPid = p.processId() ? p.processId() : 999999;
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(deadPid) + "\nVemloEGE_Eng\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        f.close();
        QVERIFY(!IsStationRunningMarker(a));
        StationInstanceMarker m(a);
        QVERIFY(m.isHeld());
    }
};

QTEST_GUILESS_MAIN(TestMarker)
#include "tst_marker.moc"
