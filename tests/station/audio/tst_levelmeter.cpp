// Level meter: the level of the 16-bit stream's windows, the gauge of a
// page, the start-up failures and the stop flag. No sound server needed.
#include "../../support/FakeSoundSystem.h"
#include "AudioErrors.h"
#include "CaptureStream.h"
#include "LevelMeter.h"
#include "MessageSink.h"
#include "MeterWindow.h"
#include "SoundSystem.h"
#include "SoundTestMain.h"

#include <QProgressBar>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int StreamRate = 44100;

// `seconds` of a sine of `hz` at `amplitude` times full scale, clipped to
// the 16-bit range (amplitude 0 is silence).
std::vector<qint16> sine(double hz, double amplitude, double seconds = 0.2)
{
    std::vector<qint16> s(size_t(seconds * StreamRate));
    for (size_t i = 0; i < s.size(); ++i) {
        const double v = amplitude * 32767 * std::sin(2 * M_PI * hz * double(i) / StreamRate);
        s[i] = qint16(std::lrint(std::clamp(v, -32768.0, 32767.0)));
    }
    return s;
}

// The level of the first window of a stream.
int firstWindowLevel(const std::vector<qint16> &s)
{
    MeterWindow w(StreamRate);
    w.open();
    int level = -1;
    w.add(s.data(), qsizetype(s.size()), &level);
    return level;
}

} // namespace

class TestLevelMeter : public QObject
{
    Q_OBJECT
    CaptureStream capture; // the one stream this test's meters, players and recorders read
private slots:
    void levelOfSamples_data()
    {
        QTest::addColumn<std::vector<qint16>>("samples");
        QTest::addColumn<int>("level");
        auto filled = [](int n, int value) { return std::vector<qint16>(size_t(n), qint16(value)); };
        auto withPeak = [&](int sample) {
            std::vector<qint16> s = filled(5645, 0);
            s[500] = qint16(sample);
            return s;
        };
        QTest::newRow("no samples") << std::vector<qint16>() << 0;
        QTest::newRow("one sample, even a loud one") << filled(1, -32768) << 0;
        QTest::newRow("silence") << filled(5645, 0) << 0;
        QTest::newRow("full scale below") << withPeak(-32768) << 100;
        QTest::newRow("full scale above") << withPeak(32767) << 99;
        QTest::newRow("peak 16 -> 12 (12.5 to even)") << withPeak(16 * 256) << 12;
        QTest::newRow("peak 48 -> 38 (37.5 to even)") << withPeak(-48 * 256) << 38;
        QTest::newRow("peak 80 -> 62 (62.5 to even)") << withPeak(80 * 256) << 62;
        QTest::newRow("peak 112 -> 88 (87.5 to even)") << withPeak(-112 * 256) << 88;
        QTest::newRow("peak 64") << withPeak(64 * 256) << 50;
        QTest::newRow("just short of a step above") << withPeak(255) << 0;
        QTest::newRow("one below silence is a step") << withPeak(-1) << 1;
        QTest::newRow("two samples") << std::vector<qint16>{0, -32768} << 100;
    }
    void levelOfSamples()
    {
        QFETCH(std::vector<qint16>, samples);
        QFETCH(int, level);
        QCOMPARE(MeterWindow::LevelFromSamples(samples.data(), qsizetype(samples.size())), level);
    }

    // Known signals of the 16-bit stream and the level the meter shows for
    // them: silence, sines from the quiet to full scale, clipped ones.
    void levelOfStream_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<int>("level");
        const struct {
            double amplitude;
            int level;
        } rows[] = {{0.0, 0},  {0.001, 1}, {0.01, 2}, {0.05, 5},  {0.1, 10},  {0.25, 25},
                    {0.5, 50}, {0.75, 75}, {0.9, 91}, {0.99, 99}, {1.0, 100}, {2.0, 100}};
        for (double hz : {100.0, 440.0, 1000.0, 3000.0})
            for (const auto &r : rows)
                QTest::addRow("%g Hz at %g", hz, r.amplitude) << hz << r.amplitude << r.level;
    }
    void levelOfStream()
    {
        QFETCH(double, hz);
        QFETCH(double, amplitude);
        QFETCH(int, level);
        const std::vector<qint16> s = sine(hz, amplitude);
        QCOMPARE(firstWindowLevel(s), level);
    }

    // The level is shown eight times a second: one window per 1024 meter
    // frames of 1/8000 s; what comes while the window is closed is not
    // measured, a click in the window is.
    void windowsOfStream()
    {
        const std::vector<qint16> quiet = sine(440, 0.1, 10.0);
        MeterWindow w(StreamRate);
        int windows = 0;
        qsizetype at = 0;
        w.open();
        while (at < qsizetype(quiet.size())) {
            int level = -1;
            const qsizetype took = w.add(quiet.data() + at, qsizetype(quiet.size()) - at, &level);
            at += took;
            if (!w.isOpen()) {
                QCOMPARE(level, 10);
                QVERIFY2(took == 5644 || took == 5645, qPrintable(QString::number(took)));
                ++windows;
                QCOMPARE(w.add(quiet.data() + at, 100, &level), 0); // closed: takes nothing
                w.open();
            }
        }
        QCOMPARE(windows, 10 * 8000 / 1024);

        std::vector<qint16> click(6000, 0);
        click[1234] = 20000;
        QCOMPARE(firstWindowLevel(click), 61);
    }

    void gaugeOfPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("gauge");
        QTest::newRow("Task1Rec") << 12 << "Gauge3";
        QTest::newRow("Task2Rec") << 14 << "Gauge7";
        QTest::newRow("Task3Rec") << 16 << "Gauge9";
        QTest::newRow("T3RecFullPic") << 18 << "Gauge15";
        QTest::newRow("Task4Rec") << 21 << "Gauge12";
        QTest::newRow("sound page") << 1 << "Gauge1";
        QTest::newRow("task 1 preparation") << 11 << "Gauge1";
        QTest::newRow("finish page") << 20 << "Gauge1";
        QTest::newRow("start page") << 0 << "Gauge1";
    }
    void gaugeOfPage()
    {
        QFETCH(int, page);
        QFETCH(QString, gauge);
        QCOMPARE(LevelMeter::GaugeForPage(page), gauge);

        // The buffer handler puts the level on that gauge and no other.
        QWidget root;
        for (const char *name : {"Gauge1", "Gauge3", "Gauge7", "Gauge9", "Gauge12", "Gauge15"}) {
            auto *g = new QProgressBar(&root);
            g->setObjectName(QLatin1String(name));
            g->setRange(0, 100);
            g->setValue(0);
        }
        FakeSoundSystem sound;
        bool err = false;
        LevelMeter meter(sound, capture, err);
        meter.setGaugeTarget([page] { return page; }, &root);
        meter.FCanStop = true; // nothing to hand back to
        meter.OnWaveIn(100);
        for (QProgressBar *g : root.findChildren<QProgressBar *>())
            QCOMPARE(g->value(), g->objectName() == gauge ? 100 : 0);
    }

    void noInputDevice()
    {
        FakeSoundSystem sound;
        FakeSoundSystem::Dev out;
        out.dev = {QStringLiteral("speakers"), QStringLiteral("Speakers")};
        sound.outputs.append(out);
        bool errorSetSound = false;
        LevelMeter meter(sound, capture, errorSetSound);
        try {
            meter.VisualSoundMicLevel();
            QFAIL("no exception");
        } catch (const EAudioError &e) {
            QCOMPARE(e.message(), QStringLiteral("Не найдено устройств ввода"));
        }
        QVERIFY(errorSetSound);
        QVERIFY(!meter.MixerOpened);
        QVERIFY(!meter.isRunning());
        meter.StopMicLevel(); // nothing opened: nothing to do
    }

    void stopFlagKeepsBufferFromDevice()
    {
        FakeSoundSystem sound;
        bool err = false;
        LevelMeter meter(sound, capture, err);
        QSignalSpy spy(&meter, &LevelMeter::levelChanged);
        meter.FCanStop = true;
        // A window measured after the stop flag is shown, and nothing
        // complains that it is not opened again.
        int shown = 0;
        SetAudioMessageHandler([&](QMessageBox::Icon, const QString &, const QString &) { ++shown; });
        meter.OnWaveIn(99);
        SetAudioMessageHandler({});
        QCOMPARE(spy.count(), 1);
        QCOMPARE(meter.level(), 99);
        QCOMPARE(shown, 0);
    }
};

VEMLO_SOUND_TEST_MAIN(TestLevelMeter)
#include "tst_levelmeter.moc"
