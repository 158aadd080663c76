#pragma once
// Helpers shared by the audio tests: the private sound server, generated
// media and a look into recorded sound.

#include "WavFile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <cmath>
#include <vector>

#define REQUIRE_TEST_ENV()                                                                     \
    do {                                                                                       \
        if (qEnvironmentVariableIsEmpty("VEMLO_TEST_ENV"))                                      \
            QSKIP("needs the private sound server of scripts/with-test-env");                  \
    } while (0)

namespace audiotest {

inline QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline QString pactl(const QStringList &args)
{
    return run(QStringLiteral("pactl"), args);
}

// Percent shown by "pactl get-source-volume NAME" (first channel).
inline int pactlVolumePercent(const QString &kind, const QString &name)
{
    const QString out = pactl({QStringLiteral("get-%1-volume").arg(kind), name});
    const QRegularExpression re(QStringLiteral("(\\d+)%"));
    const auto m = re.match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A tone made by sox (wav) and, for mp3, encoded by lame.
inline bool makeTone(const QString &path, double seconds, int freq)
{
    int rc = -1;
    if (path.endsWith(QLatin1String(".mp3"))) {
        const QString wav = path + QStringLiteral(".src.wav");
        run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                    QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                    QStringLiteral("16"), wav, QStringLiteral("synth"),
                                    QString::number(seconds), QStringLiteral("sine"),
                                    QString::number(freq), QStringLiteral("vol"), QStringLiteral("0.5")},
            &rc);
        if (rc != 0)
            return false;
        run(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("64"),
                                     wav, path},
            &rc);
        QFile::remove(wav);
        return rc == 0;
    }
    run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                QStringLiteral("16"), path, QStringLiteral("synth"),
                                QString::number(seconds), QStringLiteral("sine"), QString::number(freq),
                                QStringLiteral("vol"), QStringLiteral("0.5")},
        &rc);
    return rc == 0;
}

struct Samples
{
    WavInfo info;
    std::vector<qint16> s;
};

inline Samples readSamples(const QString &path)
{
    Samples out;
    auto info = ReadWavInfo(path);
    if (!info)
        return out;
    out.info = *info;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    f.seek(info->dataOffset);
    const QByteArray b = f.read(info->dataBytes);
    out.s.resize(size_t(b.size() / 2));
    memcpy(out.s.data(), b.constData(), out.s.size() * 2);
    return out;
}

// RMS of s[from, to) relative to full scale (0..1).
inline double rms(const std::vector<qint16> &s, size_t from, size_t to)
{
    if (to <= from)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from)) / 32768.0;
}

// Frequency from rising zero crossings over s[from, to).
inline double frequency(const std::vector<qint16> &s, size_t from, size_t to, int rate)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    if (crossings < 2)
        return 0;
    return double(crossings - 1) * rate / double(last - first);
}

} // namespace audiotest
