// How the default input delivers its sound: Qt's QAudioSource against the
// station's own capture stream. Prints the delay to the first data, the
// gaps between deliveries and, for our stream, the frames per second of wall
// time. Usage: bench_capture_probe [seconds]   (inside scripts/with-test-env;
// set the default source with pactl first to compare sources)
#include "CaptureStream.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {
struct Stats
{
    qint64 firstMs = -1;
    std::vector<qint64> gaps;
    qint64 last = -1;
    qint64 frames = 0;
    void hit(qint64 now, qint64 n)
    {
        if (firstMs < 0)
            firstMs = now;
        else
            gaps.push_back(now - last);
        last = now;
        frames += n;
    }
    void print(const char *what, double seconds, int rate)
    {
        std::sort(gaps.begin(), gaps.end());
        const qint64 med = gaps.empty() ? -1 : gaps[gaps.size() / 2];
        const qint64 mx = gaps.empty() ? -1 : gaps.back();
        std::printf("%-14s first data after %lld ms, deliveries %zu, gap median %lld ms max %lld ms, "
                    "frames %lld = %.3f s of %.3f s wall\n",
                    what, (long long)firstMs, gaps.size() + (firstMs >= 0), (long long)med,
                    (long long)mx, (long long)frames, double(frames) / rate, seconds);
    }
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 6;

    // 1. Qt capture, pull of what arrives (push mode), 44.1 kHz s16 mono.
    {
        QAudioFormat fmt;
        fmt.setSampleRate(44100);
        fmt.setChannelCount(1);
        fmt.setSampleFormat(QAudioFormat::Int16);
        QAudioSource source(QMediaDevices::defaultAudioInput(), fmt);
        source.setBufferSize(44100 * 2 / 8);
        Stats st;
        QElapsedTimer clock;
        clock.start();
        QIODevice *io = source.start();
        QObject::connect(io, &QIODevice::readyRead, [&] {
            const QByteArray b = io->readAll();
            st.hit(clock.elapsed(), b.size() / 2);
        });
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
        app.exec();
        source.stop();
        st.print("QAudioSource", clock.elapsed() / 1000.0, 44100);
    }

    // 2. Our stream (libpulse, 64 ms fragments).
    {
        Stats st;
        std::mutex m;
        QElapsedTimer clock;
        clock.start();
        CaptureStream cs;
        const int id = cs.addConsumer([&](qint64, const qint16 *, qsizetype n) {
            std::lock_guard l(m);
            st.hit(clock.elapsed(), n);
        });
        QString err;
        if (!cs.start(&err)) {
            std::printf("capture stream failed: %s\n", qPrintable(err));
            return 1;
        }
        const qint64 startedMs = clock.elapsed();
        std::printf("CaptureStream  start() returned after %lld ms\n", (long long)startedMs);
        // Sample the stream clock against wall time.
        for (int i = 0; i < seconds * 4; ++i) {
            QThread::msleep(250);
            const qint64 cap = cs.captureIndex();
            const qint64 del = cs.deliveredIndex();
            if (i % 4 == 3)
                std::printf("  t=%5lld ms delivered=%7lld captureIndex=%7lld (%.0f ms ahead)\n",
                            (long long)clock.elapsed(), (long long)del, (long long)cap,
                            (cap - del) * 1000.0 / CaptureStream::SampleRate);
        }
        cs.removeConsumer(id);
        std::lock_guard l(m);
        st.print("CaptureStream", clock.elapsed() / 1000.0, CaptureStream::SampleRate);
        std::printf("  dropped frames %lld\n", (long long)cs.droppedFrames());
        cs.stop();
    }
    return 0;
}
