// The real station (the program entry's wiring, sound, network) driven
// through one exam by a student stand-in inside the process. When the finish
// page comes up it prints how long "Start Test" took until the first
// countdown came up (the exam clock starts there), when each phase page came
// up against the exam's schedule (6 countdown ticks before each phase, then
// its length, counted from that first countdown), the same for the finish,
// and the peak resident memory (VmHWM, kB) of the exam: taken when the
// finish page starts its reading-aloud check, before the check loads its
// recogniser (a worker thread that would otherwise race the reading). Then
// it waits for the check and prints the peak with it (VmHWMReading), and
// quits. Started by bench_memory and bench_clock in a sandbox; VEMLO_TICK_MS
// sets the tick. With VEMLO_BENCH_SMAPS=PREFIX set it also writes, while the
// exam runs, PREFIX.rss (ms after start, VmRSS in kB and the page, each time
// the resident size reaches a new high) and PREFIX.smaps (/proc/self/smaps
// at the latest of those highs) with PREFIX.malloc (malloc_info then), to
// see what the peak is made of.
#include "../common/BenchStats.h"
#include "Main.h"
#include "ProcessEnd.h"
#include "StationApp.h"
#include "StationParts.h"
#include "StationPartsBuild.h"
#include "WordAligner.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTimer>
#include <QtPlugin>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>


namespace {

using bench::vmHwmKb;

int g_state = 0;
QElapsedTimer g_clock;
qint64 g_countdownAt = -1;   // ms after "Start Test": the first countdown, where the clock starts
QList<qint64> g_phaseBegun; // ms after "Start Test", phases 1..8 in order
qint64 g_finishAt = -1;
// VmHWM when the reading check asked for its recogniser; 0 before that
std::atomic<long> g_examHwm{0};

// Each phase has a page of its own; phase 6 without a chosen photo shows
// the page with all three.
bool isPhasePage(int page)
{
    return page == PageTask1Prep || page == PageTask1Rec || page == PageTask2Prep || page == PageTask2Rec
        || page == PageTask3Prep || page == PageT3RecFullPic || page == PageTask4Prep || page == PageTask4Rec;
}

// VmRSS in kB, read with no allocation on the heap, so that watching the
// peak does not move it.
long vmRssKb()
{
    char buf[4096];
    const int fd = ::open("/proc/self/status", O_RDONLY);
    if (fd < 0)
        return -1;
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    buf[n] = 0;
    const char *at = std::strstr(buf, "VmRSS:");
    return at ? std::strtol(at + 6, nullptr, 10) : -1;
}

void copyFile(const char *from, const char *to)
{
    const int in = ::open(from, O_RDONLY);
    const int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char buf[16384];
    ssize_t n = 0;
    while (in >= 0 && out >= 0 && (n = ::read(in, buf, sizeof buf)) > 0)
        if (::write(out, buf, size_t(n)) != n)
            break;
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ::close(out);
}

// Under VEMLO_BENCH_SMAPS: the new highs of the resident size and the map
// at the last one.
void watchPeak(int page)
{
    static const char *prefix = std::getenv("VEMLO_BENCH_SMAPS");
    static long highest = 0;
    if (!prefix || !*prefix || g_state >= 2 || g_examHwm != 0)
        return;
    const long rss = vmRssKb();
    if (rss <= highest)
        return;
    highest = rss;
    char path[4096];
    std::snprintf(path, sizeof path, "%s.rss", prefix);
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%lld %ld %d\n", (long long)(g_clock.isValid() ? g_clock.elapsed() : -1), rss, page);
        std::fclose(f);
    }
    std::snprintf(path, sizeof path, "%s.smaps", prefix);
    copyFile("/proc/self/smaps", path);
    std::snprintf(path, sizeof path, "%s.malloc", prefix);
    if (FILE *f = std::fopen(path, "w")) {
        malloc_info(0, f);
        std::fclose(f);
    }
}

void report(int tick)
{
    const int lengths[9] = {0, 90, 90, 90, 102, 90, 120, 90, 120};
    std::printf("start %lld\n", (long long)g_countdownAt);
    const qint64 base = qMax<qint64>(0, g_countdownAt);
    qint64 ticks = 0;
    for (int n = 1; n <= 8; ++n) {
        ticks += 6;
        const qint64 due = base + ticks * tick;
        std::printf("phase %d %lld %lld\n", n, (long long)g_phaseBegun.value(n - 1, -1), (long long)due);
        ticks += lengths[n];
    }
    std::printf("finish %lld %lld\n", (long long)g_finishAt, (long long)(base + ticks * tick));
}

void step()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
            std::fprintf(stderr, "message: %s\n", qPrintable(box->text()));
            box->done(QMessageBox::No); // no question of the run needs a yes
        }
    MainWindow *form = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<MainWindow *>(w))
            form = f;
    if (!form)
        return;
    watchPeak(form->pageStack()->currentIndex());
    if (g_state == 0 && form->isEnabled() && form->variantList()->count() > 0) {
        form->surnameEdit()->setText(QStringLiteral("Bench"));
        form->firstNameEdit()->setText(QStringLiteral("Mark"));
        form->classEdit()->setText(QStringLiteral("11"));
        form->variantList()->setCurrentIndex(0);
        form->pageStack()->setCurrentIndex(PagePreStart);
        QObject::connect(form->pageStack(), &QStackedWidget::currentChanged, form, [](int page) {
            if (page == PageCountdown && g_countdownAt < 0)
                g_countdownAt = g_clock.elapsed();
            if (isPhasePage(page) && g_phaseBegun.size() < 8)
                g_phaseBegun << g_clock.elapsed();
            if (page == PageFinish && g_finishAt < 0)
                g_finishAt = g_clock.elapsed();
        });
        g_clock.start();
        form->startExam();
        g_state = 1;
    } else if (g_state == 1 && form->pageStack()->currentIndex() == PageFinish) {
        // the check's thread may not have asked for its recogniser yet
        if (g_examHwm == 0 && form->readingCheckRunning())
            return;
        report(MainWindow::tickInterval());
        std::printf("VmHWM %ld\n", g_examHwm != 0 ? g_examHwm.load() : vmHwmKb());
        std::fflush(stdout);
        g_state = 2;
    } else if (g_state == 2 && !form->readingCheckRunning()) {
        std::printf("VmHWMReading %ld\n", vmHwmKb());
        std::fflush(stdout);
        g_state = 3;
        QCoreApplication::exit(0);
    }
}

void startDriver()
{
    auto *t = new QTimer(QCoreApplication::instance());
    QObject::connect(t, &QTimer::timeout, t, &step);
    t->start(50);
}

// The module's parts as the program builds them, but the reading check's
// recogniser is made through here, so that the peak before it is taken.
class MeasuredAttempts final : public AttemptKeeping {
public:
    explicit MeasuredAttempts(AttemptKeeping &real) : m_real(real) {}
    AlignerFactory readingAligner() const override
    {
        AlignerFactory make = m_real.readingAligner();
        if (!make)
            return make;
        return [make] {
            g_examHwm = vmHwmKb();
            return make();
        };
    }
    bool saveBundle(const QString &recordFolder, const QString &zipPath, QString *error) override
    {
        return m_real.saveBundle(recordFolder, zipPath, error);
    }

private:
    AttemptKeeping &m_real;
};

class MeasuredParts final : public StationParts {
public:
    explicit MeasuredParts(std::unique_ptr<StationParts> real)
        : m_real(std::move(real)), m_attempts(m_real->services().attempts)
    {}
    StationServices services() override
    {
        const StationServices s = m_real->services();
        return StationServices{s.sound, s.recording, s.audio, s.variants, s.content, s.help, m_attempts};
    }
    void finishAnswers() override { m_real->finishAnswers(); }

private:
    std::unique_ptr<StationParts> m_real;
    MeasuredAttempts m_attempts;
};

} // namespace

// The station's parts past its first window as the program's plugin builds
// them, measured as above; linked in as a static plugin, which the
// program's entry takes before any plugin file.
class MeasuredPartsModule final : public QObject, public StationPartsFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID StationPartsFactory_iid)
    Q_INTERFACES(StationPartsFactory)

public:
    std::unique_ptr<StationParts> build(MainWindow &window) override
    {
        return std::make_unique<MeasuredParts>(BuildStationParts(window, window.state().prDataDir()));
    }
    bool requestFront(const QString &prDataDir) override { return RequestStationFront(prDataDir); }
};

Q_IMPORT_PLUGIN(MeasuredPartsModule)

Q_COREAPP_STARTUP_FUNCTION(startDriver)

// as the station's own main
int main(int argc, char **argv)
{
    EndSoundProcess(RunStation(argc, argv));
}

#include "station_exam_driver.moc"
