// Level meter: the level of a buffer, the gauge of a page, the start-up
// failures and the stop flag. No sound server needed.
#include "AudioErrors.h"
#include "LevelMeter.h"
#include "MessageSink.h"
#include "SoundSystem.h"
#include "SoundTestMain.h"

#include <QProgressBar>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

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
