// Peak memory of the station through a whole exam against a bare Qt
// multimedia app, as whole processes.
//
//   bench_memory [pairs=7] [picture sizes in MB, e.g. 1,4,15]
//
// Run inside scripts/with-test-env. For each size a pack with six pictures
// of that total size is made and listed in a sandbox data folder; then
// bench_station_exam (the real station, driven through one exam at
// VEMLO_TICK_MS=25 with melody 1 playing) and bench_bare_media (window,
// device lists, QMediaPlayer with QAudioOutput playing the same melody) run
// in turn, alternating which goes first. Each prints its VmHWM; the bench
// prints medians with min-max and the ratio. The station's figure is the
// exam's, up to the finish page starting its reading check; the peak with
// that check (which loads the recogniser) follows on its own line.

#include "../common/BenchStats.h"
#include "StationSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::Stats;

// The process's VmHWM line in MB (-1 when missing); `reading` takes its
// VmHWMReading line when it has one.
double runForHwmMb(const QString &exe, const QStringList &args, const QProcessEnvironment &env, int timeoutMs,
                   double *reading = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(exe, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        std::fprintf(stderr, "%s did not finish: %s\n", qPrintable(exe), p.readAllStandardError().constData());
        return -1;
    }
    double hwm = -1;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("VmHWM "))
            hwm = line.mid(6).toDouble() / 1024.0;
        else if (reading && line.startsWith("VmHWMReading "))
            *reading = line.mid(13).toDouble() / 1024.0;
    }
    if (hwm > 0)
        return hwm;
    std::fprintf(stderr, "%s printed no VmHWM: %s\n", qPrintable(exe), p.readAllStandardError().constData());
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int pairs = args.size() > 1 ? std::max(7, args[1].toInt()) : 7;
    QList<double> sizes{1, 4, 15};
    if (args.size() > 2) {
        sizes.clear();
        for (const QString &s : args[2].split(u','))
            sizes << s.toDouble();
    }
    const QString media = QStringLiteral(VEMLO_MEDIA_DIR);
    const QString melody = media + QStringLiteral("/Music/1.mp3");
    std::printf("%d interleaved pairs per size, VmHWM in MB; median (min-max)\n", pairs);
    for (const double mb : sizes) {
        const StationSandbox box(mb, media, 25);
        const QProcessEnvironment &env = box.env();
        Stats station, bare, reading;
        for (int i = 0; i < pairs; ++i) {
            for (int j = 0; j < 2; ++j) {
                const bool isStation = (j == 0) == (i % 2 == 0);
                double withReading = -1;
                const double hwm = isStation
                    ? runForHwmMb(QStringLiteral(VEMLO_STATION_EXAM_EXE), {}, env, 180000, &withReading)
                    : runForHwmMb(QStringLiteral(VEMLO_BARE_MEDIA_EXE), {melody, QStringLiteral("5")}, env, 60000);
                if (hwm > 0)
                    (isStation ? station : bare).v.push_back(hwm);
                if (withReading > 0)
                    reading.v.push_back(withReading);
            }
        }
        std::printf("\npictures %.0f MB (pack %.1f MB)\n", mb, box.packBytes() / 1048576.0);
        std::printf("  station exam %7.1f MB (%.1f-%.1f), n=%zu\n", station.median(), station.min(),
                    station.max(), station.v.size());
        std::printf("  bare media   %7.1f MB (%.1f-%.1f), n=%zu\n", bare.median(), bare.min(), bare.max(),
                    bare.v.size());
        std::printf("  ratio        %7.3f\n", bare.median() > 0 ? station.median() / bare.median() : 0.0);
        // after the exam: the finish page's reading check with its recogniser
        std::printf("  station with reading check %7.1f MB (%.1f-%.1f), n=%zu\n", reading.median(), reading.min(),
                    reading.max(), reading.v.size());
        std::fflush(stdout);
    }
    return 0;
}
