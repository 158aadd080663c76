#pragma once
// A sandbox for starting the real station program from a test: data folder
// `all` with options that keep it off the network, and per-user folders of
// its own under `root`.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QtTest>

namespace stationtest {

inline QProcessEnvironment StationSandbox(const QString &root, const QString &all)
{
    [&] {
        QVERIFY(QDir().mkpath(all + "/VemloEGEPersonal"));
        QVERIFY(QDir().mkpath(root + "/tmp"));
        QVERIFY(QDir().mkpath(root + "/run"));
        QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ini(all + "/VemloEGEPersonal/setting.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[options]\r\nVerUpdate=False\r\nContentServer=https://127.0.0.1:9\r\n"
                  "ProbeServer=http://127.0.0.1:9\r\n");
    }();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ALLUSERSPROFILE", all);
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("TMPDIR", root + "/tmp");
    return env;
}

} // namespace stationtest
