// Devices and volumes on the private sound server, checked by asking the
// server itself (pactl).
#include "AudioTestUtil.h"
#include "CaptureStream.h"
#include "MediaPlayer.h"
#include "MessageSink.h"
#include "SoundPagePanel.h"
#include "SoundSystem.h"
#include "SoundTestMain.h"

#include <QComboBox>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

using namespace audiotest;

class TestPulseDevices : public QObject
{
    Q_OBJECT
    CaptureStream stream; // the one stream this test's meters, players and recorders read
    std::unique_ptr<SoundSystem> sound;
    QStringList shown;

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_ENV();
        sound = CreatePulseSoundSystem();
        QVERIFY(sound->available());
        SetAudioMessageHandler([this](QMessageBox::Icon, const QString &, const QString &t) { shown << t; });
    }
    void cleanupTestCase()
    {
        SetAudioMessageHandler({});
        if (!qEnvironmentVariableIsEmpty("VEMLO_TEST_ENV")) {
            pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")});
            pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        }
    }

    void listsEveryDevice()
    {
        QStringList inputs, outputs;
        for (const SoundDevice &d : sound->devices(SoundDir::Capture))
            inputs << d.id;
        for (const SoundDevice &d : sound->devices(SoundDir::Playback))
            outputs << d.id;
        QVERIFY(inputs.contains(QStringLiteral("microphone")));
        QVERIFY(inputs.contains(QStringLiteral("microphone2")));
        // Monitors of outputs are not microphones.
        QVERIFY(!inputs.contains(QStringLiteral("speakers.monitor")));
        QVERIFY(outputs.contains(QStringLiteral("speakers")));
        QVERIFY(outputs.contains(QStringLiteral("headphones")));
        const auto names = sound->devices(SoundDir::Playback);
        QVERIFY(std::any_of(names.begin(), names.end(),
                            [](const SoundDevice &d) { return d.name == QStringLiteral("Headphones"); }));
    }

    void choiceBecomesServerDefault_data()
    {
        QTest::addColumn<bool>("capture");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("percent");
        QTest::newRow("headphones, slider 25") << false << "headphones" << 25 << 75;
        QTest::newRow("speakers, slider 0") << false << "speakers" << 0 << 100;
        QTest::newRow("second microphone, slider 50") << true << "microphone2" << 50 << 50;
        QTest::newRow("first microphone, slider 100") << true << "microphone" << 100 << 0;
    }
    void choiceBecomesServerDefault()
    {
        QFETCH(bool, capture);
        QFETCH(QString, id);
        QFETCH(int, slider);
        QFETCH(int, percent);
        const SoundDir dir = capture ? SoundDir::Capture : SoundDir::Playback;
        const QString kind = capture ? QStringLiteral("source") : QStringLiteral("sink");
        QString name;
        for (const SoundDevice &d : sound->devices(dir))
            if (d.id == id)
                name = d.name;
        QVERIFY(!name.isEmpty());

        bool err = false;
        MediaPlayer player(stream);
        QTemporaryDir tmp;
        SoundPagePanel panel(*sound, err, player, tmp.path());
        QVERIFY(panel.InitSoundDevices());
        QVERIFY(!err);
        QComboBox *list = capture ? panel.micList() : panel.outputList();
        QSlider *track = capture ? panel.micVolumeSlider() : panel.speakerVolumeSlider();
        {
            const QSignalBlocker block(track);
            track->setValue(slider);
        }
        const int index = list->findText(name);
        QVERIFY(index >= 0);
        list->setCurrentIndex(index);
        emit list->activated(index);
        QVERIFY(shown.isEmpty());
        QCOMPARE(pactl({QStringLiteral("get-default-%1").arg(kind)}), id);
        QCOMPARE(pactlVolumePercent(kind, id), percent);
    }

    void slidersShowServerVolume_data()
    {
        QTest::addColumn<QString>("percent");
        QTest::addColumn<int>("slider");
        QTest::newRow("50%") << "50%" << 50;
        QTest::newRow("100%") << "100%" << 0;
        QTest::newRow("0%") << "0%" << 100;
        QTest::newRow("above 100% shows full") << "130%" << 0;
    }
    void slidersShowServerVolume()
    {
        QFETCH(QString, percent);
        QFETCH(int, slider);
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")});
        pactl({QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), percent});
        pactl({QStringLiteral("set-source-volume"), QStringLiteral("microphone"), percent});
        bool err = false;
        MediaPlayer player(stream);
        QTemporaryDir tmp;
        SoundPagePanel panel(*sound, err, player, tmp.path());
        QVERIFY(panel.InitSoundDevices());
        QCOMPARE(panel.micVolumeSlider()->value(), slider);
        QCOMPARE(panel.speakerVolumeSlider()->value(), slider);
        pactl({QStringLiteral("set-sink-volume"), QStringLiteral("speakers"), QStringLiteral("100%")});
        pactl({QStringLiteral("set-source-volume"), QStringLiteral("microphone"), QStringLiteral("100%")});
    }

    void sliderActsOnCurrentDefault()
    {
        bool err = false;
        MediaPlayer player(stream);
        QTemporaryDir tmp;
        SoundPagePanel panel(*sound, err, player, tmp.path());
        QVERIFY(panel.InitSoundDevices());
        // Another program changes the default: the slider follows it. (On
        // PipeWire the change is applied after pactl returns.)
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")});
        QTRY_COMPARE(pactl({QStringLiteral("get-default-sink")}), QStringLiteral("headphones"));
        panel.speakerVolumeSlider()->setValue(60);
        QCOMPARE(pactlVolumePercent(QStringLiteral("sink"), QStringLiteral("headphones")), 40);
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        QTRY_COMPARE(pactl({QStringLiteral("get-default-sink")}), QStringLiteral("speakers"));
        pactl({QStringLiteral("set-sink-volume"), QStringLiteral("headphones"), QStringLiteral("100%")});
    }

    void unknownDeviceIsRefused()
    {
        QVERIFY(sound->setDefaultDevice(SoundDir::Playback, QStringLiteral("no-such-sink")) < 0);
        QCOMPARE(pactl({QStringLiteral("get-default-sink")}), QStringLiteral("speakers"));
    }
};

VEMLO_SOUND_TEST_MAIN(TestPulseDevices)
#include "tst_pulsedevices.moc"
