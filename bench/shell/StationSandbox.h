#pragma once
// A throw-away installation for running the real station in a bench: a data
// folder that lists one pack with six pictures of the given total size (as
// the built-in pack 0, which the loading window needs when offline), the
// settings (no update check, melody 1, the built prompts and melodies, a
// content server address on loopback that nobody answers) and the
// environment that points the station at it.

#include "../common/BenchPack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

class StationSandbox {
public:
    StationSandbox(double pictureMb, const QString &mediaDir, int tickMs)
    {
        const QString all = m_root.filePath(QStringLiteral("all"));
        const QString data = all + QStringLiteral("/VemloEGEPersonal");
        QDir().mkpath(data + QStringLiteral("/Variants/EGE/Pack0"));
        const QString made = benchpack::makePack(m_root.path(), pictureMb, '0');
        m_packBytes = QFileInfo(made).size();
        QFile::copy(made, data + QStringLiteral("/Variants/EGE/Pack0/0.vrfp"));
        writeIni(data + QStringLiteral("/Variants.ini"),
                 {QStringLiteral("[list]"), QStringLiteral("VemloEGEVarPack0=Pack0"),
                  QStringLiteral("[VemloEGEVarPack0]"), QStringLiteral("Variant 0=Variants\\EGE\\Pack0\\0.vrfp")});
        writeIni(data + QStringLiteral("/setting.ini"),
                 {QStringLiteral("[options]"), QStringLiteral("VerUpdate=False"), QStringLiteral("Music=1"),
                  QStringLiteral("RootDir=") + mediaDir, QStringLiteral("ContentServer=https://127.0.0.1:9"),
                  QStringLiteral("ProbeServer=http://127.0.0.1:9")});
        QDir().mkpath(m_root.filePath(QStringLiteral("tmp")));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_env.insert(QStringLiteral("ALLUSERSPROFILE"), all);
        m_env.insert(QStringLiteral("TMPDIR"), m_root.filePath(QStringLiteral("tmp")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("xdg")));
        m_env.insert(QStringLiteral("VEMLO_TICK_MS"), QString::number(tickMs));
    }
    const QProcessEnvironment &env() const { return m_env; }
    qint64 packBytes() const { return m_packBytes; }

private:
    static void writeIni(const QString &path, const QStringList &lines)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    }
    QTemporaryDir m_root;
    QProcessEnvironment m_env;
    qint64 m_packBytes = 0;
};
