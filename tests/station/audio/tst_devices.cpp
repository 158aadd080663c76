// The "Звук" page's device steps, list choices and sliders against an
// in-memory sound system.
#include "../../support/FakeSoundSystem.h"
#include "CaptureStream.h"
#include "MediaPlayer.h"
#include "MessageSink.h"
#include "SoundPagePanel.h"
#include "SoundSystem.h"
#include "SoundTestMain.h"
#include "VerSound.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Shown
{
    QMessageBox::Icon icon;
    QString caption, text;
};
} // namespace

class TestDevices : public QObject
{
    Q_OBJECT
    CaptureStream capture; // the one stream this test's meters, players and recorders read
    QList<Shown> shown;

    FakeSoundSystem twoAndTwo()
    {
        FakeSoundSystem s;
        s.inputs = {{{QStringLiteral("mic.a"), QStringLiteral("Built-in Microphone")}, 0.5},
                    {{QStringLiteral("mic.b"), QStringLiteral("USB Headset Microphone With A Very Long Name")}, 0.25}};
        s.outputs = {{{QStringLiteral("out.a"), QStringLiteral("Speakers")}, 0.125},
                     {{QStringLiteral("out.b"), QStringLiteral("Headphones")}, 1.0}};
        s.defaultInput = QStringLiteral("mic.b");
        s.defaultOutput = QStringLiteral("out.a");
        return s;
    }

private slots:
    void init()
    {
        shown.clear();
        SetAudioMessageHandler([this](QMessageBox::Icon i, const QString &c, const QString &t) {
            shown.append({i, c, t});
        });
    }
    void cleanup() { SetAudioMessageHandler({}); }

    void volumeMapping_data()
    {
        QTest::addColumn<double>("scalar");
        QTest::addColumn<int>("position");
        QTest::newRow("half") << 0.5 << 50;
        QTest::newRow("12.5 rounds to 12") << 0.125 << 88;
        QTest::newRow("13.5 rounds to 14") << 0.135 << 86;
        QTest::newRow("full") << 1.0 << 0;
        QTest::newRow("silent") << 0.0 << 100;
        QTest::newRow("above full is full") << 1.5 << 0;
    }
    void volumeMapping()
    {
        QFETCH(double, scalar);
        QFETCH(int, position);
        QCOMPARE(SliderFromVolume(scalar), position);
    }

    void sliderToVolume_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("scalar");
        QTest::newRow("top is full volume") << 0 << 1.0;
        QTest::newRow("bottom is silence") << 100 << 0.0;
        QTest::newRow("middle") << 50 << 0.5;
        QTest::newRow("25") << 25 << 0.75;
    }
    void sliderToVolume()
    {
        QFETCH(int, position);
        QFETCH(double, scalar);
        QCOMPARE(VolumeFromSlider(position), double(float(scalar)));
    }

    void startupWithDevices()
    {
        FakeSoundSystem s = twoAndTwo();
        bool err = true;
        MediaPlayer player(capture);
        QTemporaryDir tmp;
        SoundPagePanel panel(s, err, player, tmp.path());
        QVERIFY(panel.InitSoundDevices());
        QVERIFY(!err);
        QVERIFY(shown.isEmpty());
        QCOMPARE(panel.micList()->count(), 2);
        QCOMPARE(panel.micList()->currentIndex(), 0);
        QCOMPARE(panel.micList()->itemText(1),
                 QStringLiteral("USB Headset Microphone With A Very Long Name"));
        QCOMPARE(panel.outputList()->currentIndex(), 0);
        // Sliders show the default devices' volumes.
        QCOMPARE(panel.micVolumeSlider()->value(), 75);
        QCOMPARE(panel.speakerVolumeSlider()->value(), 88);
        // Showing the lists changed neither default nor volume.
        QCOMPARE(s.defaultInput, QStringLiteral("mic.b"));
        QCOMPARE(s.setDefaultCalls, 0);
        QCOMPARE(*s.volume(SoundDir::Playback), 0.125);
    }

    // Scripts, the level meter and the accessibility bus find the page's
    // controls by these names.
    void controlsKeepTheirNames()
    {
        FakeSoundSystem s = twoAndTwo();
        bool err = false;
        MediaPlayer player(capture);
        QTemporaryDir tmp;
        SoundPagePanel panel(s, err, player, tmp.path());
        const std::pair<QObject *, const char *> named[] = {
            {panel.micList(), "ComboBox2"},         {panel.outputList(), "ComboBox3"},
            {panel.micVolumeSlider(), "TrackBar1"}, {panel.speakerVolumeSlider(), "TrackBar2"},
            {panel.levelGauge(), "Gauge1"},         {panel.soundCheckButton(), "BitBtn1"},
        };
        for (const auto &[object, name] : named)
            QCOMPARE(panel.findChild<QObject *>(QLatin1String(name)), object);
        QCOMPARE(panel.soundCheckDialog()->objectName(), QStringLiteral("TForm2"));
    }

    void startupFailures_data()
    {
        QTest::addColumn<bool>("noInputs");
        QTest::addColumn<bool>("noOutputs");
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<QStringList>("texts");
        const QString mic = QStringLiteral(
            "Микрофон не обнаружен. Запуск тестирования невозможен. Проверьте настройки звукового "
            "оборудования и перезапустите программу.");
        const QString out = QStringLiteral(
            "Устройства вывода звука не обнаружены. Запуск тестирования невозможен. Проверьте "
            "настройки звукового оборудования и перезапустите программу.");
        QTest::newRow("no microphone") << true << false << true << QStringList{mic};
        QTest::newRow("no playback device") << false << true << false << QStringList{out};
        QTest::newRow("neither") << true << true << false << QStringList{mic, out};
    }
    void startupFailures()
    {
        QFETCH(bool, noInputs);
        QFETCH(bool, noOutputs);
        QFETCH(bool, goesOn);
        QFETCH(QStringList, texts);
        FakeSoundSystem s = twoAndTwo();
        if (noInputs)
            s.inputs.clear();
        if (noOutputs)
            s.outputs.clear();
        bool err = false;
        MediaPlayer player(capture);
        QTemporaryDir tmp;
        SoundPagePanel panel(s, err, player, tmp.path());
        QCOMPARE(panel.InitSoundDevices(), goesOn);
        QVERIFY(err);
        QCOMPARE(shown.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(shown[i].text, texts[i]);
            QCOMPARE(shown[i].caption, QStringLiteral("Ошибка инициализации"));
            QCOMPARE(shown[i].icon, QMessageBox::Critical);
        }
    }

    void choosingDevice_data()
    {
        QTest::addColumn<int>("devType");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("long name matched in full")
            << 1 << "USB Headset Microphone With A Very Long Name" << "mic.b";
        QTest::newRow("name cut to 31 characters matches nothing: first device")
            << 1 << "USB Headset Microphone With A " << "mic.a";
        QTest::newRow("case matters") << 0 << "headphones" << "out.a";
        QTest::newRow("playback device") << 0 << "Headphones" << "out.b";
        QTest::newRow("same name twice: the later one") << 0 << "Twin" << "out.d";
    }
    void choosingDevice()
    {
        QFETCH(int, devType);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        FakeSoundSystem s = twoAndTwo();
        s.outputs.append({{QStringLiteral("out.c"), QStringLiteral("Twin")}, 1.0});
        s.outputs.append({{QStringLiteral("out.d"), QStringLiteral("Twin")}, 1.0});
        s.defaultInput = QStringLiteral("mic.b");
        s.defaultOutput = QStringLiteral("out.b");
        if (devType == 1)
            s.defaultInput = QStringLiteral("none");
        else
            s.defaultOutput = QStringLiteral("none");
        bool err = false;
        MediaPlayer player(capture);
        QTemporaryDir tmp;
        SoundPagePanel panel(s, err, player, tmp.path());
        panel.SetDefaultSoundDev(devType, name);
        QCOMPARE(s.defaultDevice(devType ? SoundDir::Capture : SoundDir::Playback), expected);
        QVERIFY(shown.isEmpty());
    }

    void listChoiceAppliesSliderVolume()
    {
        FakeSoundSystem s = twoAndTwo();
        bool err = false;
        MediaPlayer player(capture);
        QTemporaryDir tmp;
        SoundPagePanel panel(s, err, player, tmp.path());
        QVERIFY(panel.InitSoundDevices());
        panel.micVolumeSlider()->setValue(40); // moves the current default (mic.b)
        QCOMPARE(*s.volume(SoundDir::Capture, QStringLiteral("mic.b")), double(0.6f));
        panel.micList()->setCurrentIndex(0);
        emit panel.micList()->activated(0);
        QCOMPARE(s.defaultInput, QStringLiteral("mic.a"));
        QCOMPARE(*s.volume(SoundDir::Capture, QStringLiteral("mic.a")), double(0.6f));

        panel.outputList()->setCurrentIndex(1);
        emit panel.outputList()->activated(1);
        QCOMPARE(s.defaultOutput, QStringLiteral("out.b"));
        QCOMPARE(*s.volume(SoundDir::Playback, QStringLiteral("out.b")), double(float(1 - 0.88)));
    }

    // A server may confirm a new default before it reports it (PipeWire's
    // pulse server does): the volume still goes to the device just chosen,
    // and a failed switch leaves the volume on the device that stayed default.
    void volumeFollowsChoiceWhileServerLags()
    {
        struct LaggingSound : FakeSoundSystem {
            QString reported[2];
            int staleReads = 0;
            QString defaultDevice(SoundDir dir) override
            {
                if (staleReads > 0) {
                    --staleReads;
                    return reported[int(dir)];
                }
                return FakeSoundSystem::defaultDevice(dir);
            }
            int setDefaultDevice(SoundDir dir, const QString &id) override
            {
                reported[int(dir)] = FakeSoundSystem::defaultDevice(dir);
                staleReads = 2;
                return FakeSoundSystem::setDefaultDevice(dir, id);
            }
        };
        LaggingSound s;
        static_cast<FakeSoundSystem &>(s) = twoAndTwo();
        bool err = false;
        MediaPlayer player(capture);
        QTemporaryDir tmp;
        SoundPagePanel panel(s, err, player, tmp.path());
        QVERIFY(panel.InitSoundDevices());
        {
            const QSignalBlocker block(panel.speakerVolumeSlider());
            panel.speakerVolumeSlider()->setValue(25);
        }
        panel.outputList()->setCurrentIndex(1);
        emit panel.outputList()->activated(1);
        QCOMPARE(s.defaultOutput, QStringLiteral("out.b"));
        QCOMPARE(*s.volume(SoundDir::Playback, QStringLiteral("out.b")), 0.75);
        QCOMPARE(*s.volume(SoundDir::Playback, QStringLiteral("out.a")), 0.125);
        panel.speakerVolumeSlider()->setValue(50);
        QCOMPARE(*s.volume(SoundDir::Playback, QStringLiteral("out.b")), 0.5);

        s.failSetDefault = 2;
        panel.outputList()->setCurrentIndex(0);
        emit panel.outputList()->activated(0);
        QCOMPARE(s.defaultOutput, QStringLiteral("out.b"));
        QCOMPARE(*s.volume(SoundDir::Playback, QStringLiteral("out.a")), 0.125);
        QCOMPARE(*s.volume(SoundDir::Playback, QStringLiteral("out.b")), 0.5);
    }

    void failedSwitchShowsCodeOfRetry()
    {
        FakeSoundSystem s = twoAndTwo();
        s.failSetDefault = 2;
        bool err = false;
        MediaPlayer player(capture);
        QTemporaryDir tmp;
        SoundPagePanel panel(s, err, player, tmp.path());
        panel.SetDefaultSoundDev(0, QStringLiteral("Headphones"));
        QCOMPARE(s.setDefaultCalls, 2);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("-2"));
        QCOMPARE(shown[0].icon, QMessageBox::NoIcon);
        QCOMPARE(s.defaultOutput, QStringLiteral("out.a"));

        // A retry that works shows its code too, as the station always did.
        shown.clear();
        s.failSetDefault = 1;
        panel.SetDefaultSoundDev(0, QStringLiteral("Headphones"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("0"));
        QCOMPARE(s.defaultOutput, QStringLiteral("out.b"));
    }
};

VEMLO_SOUND_TEST_MAIN(TestDevices)
#include "tst_devices.moc"
