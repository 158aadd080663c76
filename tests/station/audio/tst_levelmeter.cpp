// Level meter: the level of a buffer, the gauge of a page, the start-up
// failures and the stop flag. No sound server needed.
#include "AudioErrors.h"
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

// The meter as it was: every 44100/8000th frame as an unsigned 8-bit
// sample, 1024 of them, peak |b - 128|.
int oldLevel(const std::vector<qint16> &s)
{
    QByteArray out;
    int phase = 0;
    for (size_t i = 0; i < s.size() && out.size() < 1024; ++i) {
        phase += 8000;
        if (phase < StreamRate)
            continue;
        phase -= StreamRate;
        out.append(char(quint8((int(s[i]) + 32768) >> 8)));
    }
    return LevelMeter::LevelFromBuffer(reinterpret_cast<const quint8 *>(out.constData()), out.size());
}
} // namespace

class TestLevelMeter : public QObject
{
    Q_OBJECT
private slots:
    void levelOfBuffer_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("level");
        auto filled = [](int n, int value) { return QByteArray(n, char(quint8(value))); };
        auto withPeak = [&](int peakByte) {
            QByteArray b = filled(1024, 128);
            b[500] = char(quint8(peakByte));
            return b;
        };
        QTest::newRow("no bytes") << QByteArray() << 0;
        QTest::newRow("one byte, even a loud one") << filled(1, 0) << 0;
        QTest::newRow("silence") << filled(1024, 128) << 0;
        QTest::newRow("byte 0") << withPeak(0) << 100;
        QTest::newRow("byte 255") << withPeak(255) << 99;
        QTest::newRow("peak 16 -> 12 (12.5 to even)") << withPeak(128 + 16) << 12;
        QTest::newRow("peak 48 -> 38 (37.5 to even)") << withPeak(128 - 48) << 38;
        QTest::newRow("peak 80 -> 62 (62.5 to even)") << withPeak(128 + 80) << 62;
        QTest::newRow("peak 112 -> 88 (87.5 to even)") << withPeak(128 - 112) << 88;
        QTest::newRow("peak 64") << withPeak(192) << 50;
        QTest::newRow("two bytes") << (filled(1, 128) + filled(1, 0)) << 100;
    }
    void levelOfBuffer()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, level);
        QCOMPARE(LevelMeter::LevelFromBuffer(reinterpret_cast<const quint8 *>(buffer.constData()),
                                             buffer.size()),
                 level);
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
        QCOMPARE(oldLevel(s), level);
        QCOMPARE(firstWindowLevel(s), level);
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
        LevelMeter meter(sound, err);
        meter.setGaugeTarget([page] { return page; }, &root);
        meter.FCanStop = true; // nothing to hand back to
        QByteArray b(1024, char(128));
        b[3] = char(0);
        meter.OnWaveIn(b);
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
        LevelMeter meter(sound, errorSetSound);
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
        LevelMeter meter(sound, err);
        QSignalSpy spy(&meter, &LevelMeter::levelChanged);
        meter.FCanStop = true;
        QByteArray b(1024, char(128));
        b[0] = char(255);
        // A buffer that comes back after the stop flag is measured, and
        // nothing complains that it is not queued again.
        int shown = 0;
        SetAudioMessageHandler([&](QMessageBox::Icon, const QString &, const QString &) { ++shown; });
        meter.OnWaveIn(b);
        SetAudioMessageHandler({});
        QCOMPARE(spy.count(), 1);
        QCOMPARE(meter.level(), 99);
        QCOMPARE(shown, 0);
    }
};

VEMLO_SOUND_TEST_MAIN(TestLevelMeter)
#include "tst_levelmeter.moc"
