// The exam clock of the real station: every phase should begin within 20 ms
// of its schedule at real speed, with the real sound steps (recording,
// prompts, melody) on the sound server.
//
//   bench_clock [runs=3] [tick_ms=1000]
//
// Run inside scripts/with-test-env. Each run starts bench_station_exam (the
// station driven through one whole exam, about 14 minutes at 1000 ms ticks)
// in a sandbox and prints, for each phase and the finish, how late its page
// came up against the schedule counted from the exam clock's start (the
// first countdown page), then the largest lateness of every run. How long
// "Start Test" took until that first countdown (loading the variant, making
// the records folder) is printed apart: the student waits at the button, and
// no phase loses that time.

#include "StationSandbox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;
    const int tick = args.size() > 2 ? std::max(1, args[2].toInt()) : 1000;
    // without the prompts and melodies the sound steps would be no-ops
    for (const char *file : {"/Sound/Start speaking.wav", "/Sound/question1.wav", "/Music/1.mp3"})
        if (!QFileInfo(QStringLiteral(VEMLO_MEDIA_DIR) + QLatin1String(file)).isFile()) {
            std::fprintf(stderr, "%s%s is missing: build the target vemlo_media first\n", VEMLO_MEDIA_DIR, file);
            return 1;
        }
    const StationSandbox box(4, QStringLiteral(VEMLO_MEDIA_DIR), tick);
    std::printf("%d run(s) at %d ms ticks; lateness of each phase page against its schedule\n", runs, tick);
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.setProcessEnvironment(box.env());
        p.start(QStringLiteral(VEMLO_STATION_EXAM_EXE), {});
        if (!p.waitForFinished(int(qMin<qint64>(3600000, qint64(tick) * 900 + 120000)))) {
            p.kill();
            p.waitForFinished();
            std::printf("run %d: the exam did not finish\n", r + 1);
            continue;
        }
        qint64 worst = 0;
        bool complete = true;
        std::printf("run %d:", r + 1);
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.value(0) == "start" && f.size() == 2)
                std::printf(" [Start Test to countdown %lld ms]", f[1].toLongLong());
            if ((f.value(0) == "phase" && f.size() == 4) || (f.value(0) == "finish" && f.size() == 3)) {
                const qint64 at = f[f.size() - 2].toLongLong(), due = f.last().toLongLong();
                if (at < 0) {
                    complete = false;
                    continue;
                }
                std::printf(" %s%s %+lld", f[0].constData(), f.size() == 4 ? f[1].constData() : "",
                            (long long)(at - due));
                worst = std::max(worst, at - due);
            }
        }
        std::printf("\n  latest: %+lld ms%s\n", (long long)worst, complete ? "" : " (some phase not seen)");
        std::fflush(stdout);
    }
    return 0;
}
