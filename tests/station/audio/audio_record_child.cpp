// Records into the file given as the argument until it is killed. Prints
// "recording" once the recording runs.
//
// With a second argument, files may grow to that many bytes only
// (RLIMIT_FSIZE): the recording must then fail on its own. The child prints
// "failed <ms since start> <saved ms> <reason>", starts a second recording
// into FILE.next.wav, prints "next started" or "next refused", and exits.
#include "AnswerRecorder.h"
#include "AudioErrors.h"
#include "CaptureStream.h"
#include "ProcessEnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

int run(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    if (argc >= 3) {
        // A write past the limit then fails with EFBIG instead of killing us.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = rlim_t(std::strtoll(argv[2], nullptr, 10));
        rlimit rl{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
            return 3;
    }
    CaptureStream capture;
    if (!capture.start(nullptr, true))
        return 1;
    AnswerRecorder rec(capture);
    const QString file = QString::fromLocal8Bit(argv[1]);
    QElapsedTimer clock;
    QObject::connect(&rec, &AnswerRecorder::writeFailedAt, &app,
                     [&](const QString &, const QString &reason, qint64 savedMs) {
        std::printf("failed %lld %lld %s\n", (long long)clock.elapsed(), (long long)savedMs,
                    reason.toUtf8().constData());
        try {
            rec.StartAnswerRecording(file + QStringLiteral(".next.wav"));
            std::printf("next started\n");
        } catch (const EAudioError &) {
            std::printf("next refused\n");
        }
        std::fflush(stdout);
        rec.StopAnswerRecording();
        rec.waitComplete();
        app.quit();
    });
    clock.start();
    rec.StartAnswerRecording(file);
    std::printf("recording\n");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

// Ends as the station does (see ProcessEnd.h): the test reads the exit status.
int main(int argc, char **argv)
{
    EndSoundProcess(run(argc, argv));
}
