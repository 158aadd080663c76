// Reading check: analysis time against the recording's length, on one core.
// Contenders per length, interleaved: the floor (reading the WAV file and
// resampling it to the model's rate, which any analysis of the file must
// do) and the whole analysis (floor + recogniser + report). Prints medians
// with min-max of CPU time and of wall time, and the real-time factor.
//
//   bench_reading [repetitions, default 7]
//
// Needs espeak-ng and sox (speech of two sample texts) and the speech model.
#include "ReadingAnalysis.h"
#include "SpeechAudio.h"
#include "SphinxAligner.h"
#include "SpeechFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sched.h>

using namespace vemlo::reading;

namespace {

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

struct Times {
    std::vector<double> cpu, wall;
};

QString stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return QStringLiteral("%1 (%2-%3)").arg(median, 0, 'f', 3).arg(v.front(), 0, 'f', 3).arg(v.back(), 0, 'f', 3);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(7, atoi(argv[1])) : 7;

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    if (sched_setaffinity(0, sizeof(one), &one) != 0)
        fprintf(stderr, "warning: could not pin to one core\n");

    if (!findSphinxModel().isValid()) {
        fprintf(stderr, "no speech model installed\n");
        return 1;
    }
    if (!speechfixture::toolsPresent()) {
        fprintf(stderr, "espeak-ng and sox are needed\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString text = speechfixture::sampleReadingText(0) + QLatin1Char(' ')
                         + speechfixture::sampleReadingText(1);
    const QString full = dir.filePath(QStringLiteral("full.wav"));
    QString error;
    if (!speechfixture::makeSpeech(QDir(dir.path()), full, {{text}}, &error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QList<int> lengths{15, 30, 60, 90};
    QStringList files;
    for (int s : lengths) {
        const QString f = dir.filePath(QStringLiteral("len%1.wav").arg(s));
        if (!speechfixture::sox({full, f, QStringLiteral("trim"), QStringLiteral("0"), QString::number(s)}, &error)) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        files << f;
    }

    SphinxAligner aligner;
    QVector<Times> floorT(lengths.size()), fullT(lengths.size());
    QVector<int> heard(lengths.size());
    for (int r = 0; r < reps; ++r) {
        for (int i = 0; i < lengths.size(); ++i) {
            {
                QElapsedTimer t;
                t.start();
                const double c0 = threadCpuSeconds();
                QVector<qint16> samples;
                readWavAsMono(files[i], kModelSampleRate, &samples, &error);
                floorT[i].cpu.push_back(threadCpuSeconds() - c0);
                floorT[i].wall.push_back(t.nsecsElapsed() / 1e9);
            }
            {
                QElapsedTimer t;
                t.start();
                const double c0 = threadCpuSeconds();
                const ReadingReport rep = analyseReadingFile(text, files[i], aligner);
                fullT[i].cpu.push_back(threadCpuSeconds() - c0);
                fullT[i].wall.push_back(t.nsecsElapsed() / 1e9);
                heard[i] = rep.heardCount;
            }
        }
    }
    printf("reading check, %d repetitions, one core; seconds, median (min-max)\n", reps);
    printf("%-8s %-26s %-26s %-26s %-26s %s\n", "length", "floor cpu", "analysis cpu", "floor wall",
           "analysis wall", "analysis cpu / length");
    for (int i = 0; i < lengths.size(); ++i)
        printf("%-8d %-26s %-26s %-26s %-26s %.3f  (%d words heard)\n", lengths[i],
               qPrintable(stats(floorT[i].cpu)), qPrintable(stats(fullT[i].cpu)),
               qPrintable(stats(floorT[i].wall)), qPrintable(stats(fullT[i].wall)),
               median(fullT[i].cpu) / lengths[i], heard[i]);
    return 0;
}
