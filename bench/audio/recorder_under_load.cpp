// The answer recorder while two threads keep the CPU busy. Records for the
// given seconds from the default input and prints the frames the server
// dropped and the frames the recorder had to fill with silence.
// (The file's length always matches the wall time, since the recorder pads or
// cuts it to that; only the two counters can show a gap.)
// Usage (inside scripts/with-test-env, best with a steady source):
//   pactl set-default-source micfeed.monitor; bench_recorder_under_load [seconds=120]
#include "AnswerRecorder.h"
#include "CaptureStream.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 120;
    CaptureStream capture;
    if (!capture.start(nullptr, true)) {
        std::printf("no capture stream\n");
        return 1;
    }
    std::atomic<bool> stop{false};
    std::atomic<unsigned long long> spins{0};
    std::vector<std::thread> load;
    for (int i = 0; i < 2; ++i)
        load.emplace_back([&] {
            unsigned long long n = 0;
            while (!stop.load(std::memory_order_relaxed))
                ++n;
            spins += n;
        });

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Answer1.wav"));
    const qint64 dropped0 = capture.droppedFrames();
    AnswerRecorder rec(capture);
    QElapsedTimer wall;
    rec.StartAnswerRecording(file);
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const qint64 wallMs = wall.elapsed();
    QElapsedTimer stopClock;
    stopClock.start();
    rec.StopAnswerRecording();
    const qint64 stopMs = stopClock.elapsed();
    rec.waitComplete();
    const qint64 completeMs = stopClock.elapsed();
    stop = true;
    for (auto &t : load)
        t.join();

    const auto info = ReadWavInfo(file);
    if (!info) {
        std::printf("no valid file\n");
        return 1;
    }
    std::printf("recorded %d s (%lld ms wall) under 2 busy loops:\n", seconds, (long long)wallMs);
    std::printf("  server-dropped frames : %lld\n", (long long)(capture.droppedFrames() - dropped0));
    std::printf("  silence-filled frames : %lld\n", (long long)rec.missingFrames());
    std::printf("  stop took             : %lld ms (file complete after %lld ms)\n", (long long)stopMs,
                (long long)completeMs);
    return 0;
}
