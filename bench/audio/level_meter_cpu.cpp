// CPU time of the level meter. Runs the capture stream alone, then the
// stream with the meter, each for the given seconds, and prints the process
// CPU time per minute of each. Usage (inside scripts/with-test-env):
//   bench_level_meter_cpu [seconds=60]
#include "CaptureStream.h"
#include "LevelMeter.h"
#include "SoundSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double runFor(QApplication &app, int seconds)
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double cpu = cpuSeconds() - cpu0;
    return cpu * 60.0 / (double(wall.elapsed()) / 1000.0);
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    auto sound = CreatePulseSoundSystem();
    CaptureStream capture;
    if (!capture.start(nullptr, true)) {
        std::printf("no capture stream\n");
        return 1;
    }
    const double streamOnly = runFor(app, seconds);

    bool errorSetSound = false;
    LevelMeter meter(*sound, capture, errorSetSound);
    int buffers = 0;
    QObject::connect(&meter, &LevelMeter::levelChanged, [&](int) { ++buffers; });
    meter.VisualSoundMicLevel();
    const double withMeter = runFor(app, seconds);
    meter.StopMicLevel();

    std::printf("capture stream alone : %.3f s CPU per minute\n", streamOnly);
    std::printf("stream + level meter : %.3f s CPU per minute (meter share %.3f s), %d buffers in %d s "
                "(%.1f per second)\n",
                withMeter, withMeter - streamOnly, buffers, seconds, double(buffers) / seconds);
    return 0;
}
