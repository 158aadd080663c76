// What an answer loses at its end. Records STOPS answers (default 20) of 2
// to 4 s from each source named (default: the steady micfeed.monitor and
// the bursty sine source "microphone") and prints, per source, the median
// and min-max over the stops of:
//  - stop call: how long StopAnswerRecording keeps the caller (the main
//    window shows the next page right after it),
//  - complete:  from the stop until the file is complete on disk,
//  - filled:    sound that never came and was filled with silence,
//  - silent tail: silence at the very end of the file (the sources play a
//    constant tone, so any silence there is lost sound),
//  - length - wall: the file's length against the wall time recorded.
// Usage (inside scripts/with-test-env): bench_stop_tail [stops] [source...]
#include "AnswerRecorder.h"
#include "CaptureStream.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {
struct Stat
{
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    QString text() const
    {
        auto s = v;
        std::sort(s.begin(), s.end());
        if (s.empty())
            return QStringLiteral("-");
        return QStringLiteral("%1 (%2..%3)").arg(s[s.size() / 2], 0, 'f', 1).arg(s.front(), 0, 'f', 1).arg(s.back(), 0, 'f', 1);
    }
};

// Milliseconds of silence (10 ms blocks under 1 % of full scale) at the end.
double silentTailMs(const QString &file)
{
    const auto info = ReadWavInfo(file);
    if (!info)
        return -1;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(info->dataOffset))
        return -1;
    const QByteArray b = f.read(info->dataBytes);
    const auto *s = reinterpret_cast<const qint16 *>(b.constData());
    const qsizetype n = b.size() / 2;
    const qsizetype block = info->sampleRate / 100;
    qsizetype silent = 0;
    for (qsizetype end = n; end - block >= 0; end -= block) {
        double sum = 0;
        for (qsizetype i = end - block; i < end; ++i)
            sum += double(s[i]) * s[i];
        if (std::sqrt(sum / block) / 32768.0 >= 0.01)
            break;
        silent += block;
    }
    return double(silent) * 1000.0 / info->sampleRate;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int stops = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QStringList sources;
    for (int i = 2; i < argc; ++i)
        sources << QString::fromLocal8Bit(argv[i]);
    if (sources.isEmpty())
        sources = {QStringLiteral("micfeed.monitor"), QStringLiteral("microphone")};
    CaptureStream capture;
    if (!capture.start(nullptr, true)) {
        std::printf("no capture stream\n");
        return 1;
    }
    QTemporaryDir dir;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> lengthMs(2000, 4000);
    for (const QString &source : sources) {
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), source});
        QThread::msleep(1500); // the running stream follows the new default
        Stat stopCall, complete, filled, tail, offWall;
        for (int i = 0; i < stops; ++i) {
            const QString file = dir.filePath(QStringLiteral("Answer%1.wav").arg(i % 4 + 1));
            AnswerRecorder rec(capture);
            rec.StartAnswerRecording(file);
            QElapsedTimer wall;
            wall.start();
            const int ms = lengthMs(random);
            while (wall.elapsed() < ms)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const qint64 wallMs = wall.elapsed();
            QElapsedTimer clock;
            clock.start();
            rec.StopAnswerRecording();
            stopCall.add(double(clock.nsecsElapsed()) / 1e6);
            rec.waitComplete();
            complete.add(double(clock.elapsed()));
            filled.add(double(rec.missingFrames()) * 1000.0 / CaptureStream::SampleRate);
            tail.add(silentTailMs(file));
            const auto info = ReadWavInfo(file);
            offWall.add(info ? double(info->lengthMs() - wallMs) : 1e9);
        }
        std::printf("%s, %d stops (median, min..max):\n", qPrintable(source), stops);
        std::printf("  stop call      : %s ms\n", qPrintable(stopCall.text()));
        std::printf("  complete       : %s ms\n", qPrintable(complete.text()));
        std::printf("  filled         : %s ms\n", qPrintable(filled.text()));
        std::printf("  silent tail    : %s ms\n", qPrintable(tail.text()));
        std::printf("  length - wall  : %s ms\n", qPrintable(offWall.text()));
    }
    QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("microphone")});
    return 0;
}
