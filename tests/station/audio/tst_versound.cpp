// The sound-check dialog: record, play, stop and close, on the private sound
// server.
#include "AnswerRecorder.h"
#include "AudioTestUtil.h"
#include "MediaPlayer.h"
#include "MessageSink.h"
#include "SoundTestMain.h"
#include "VerSound.h"
#include "WavFile.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace audiotest;

class TestVerSound : public QObject
{
    Q_OBJECT
    QStringList errors;

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_ENV();
        SetAudioMessageHandler([this](QMessageBox::Icon, const QString &, const QString &t) { errors << t; });
        pactl({QStringLiteral("set-default-source"), QStringLiteral("micfeed.monitor")});
    }
    void cleanupTestCase()
    {
        SetAudioMessageHandler({});
        if (!qEnvironmentVariableIsEmpty("VEMLO_TEST_ENV"))
            pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")});
    }
    void init() { errors.clear(); }

    void looksAsDesigned()
    {
        MediaPlayer player;
        QTemporaryDir tmp;
        TForm2 f(player, tmp.path());
        QCOMPARE(f.windowTitle(), QStringLiteral("Проверка настроек звука"));
        QCOMPARE(f.size(), QSize(417, 160));
        QVERIFY(!f.isModal());
        QVERIFY(f.Label1->text().contains(QStringLiteral("течении  5 секунд")));
        QCOMPARE(f.Button1->text(), QStringLiteral("Закрыть"));
        QVERIFY(!f.SpeedButton1->isEnabled());
        QVERIFY(f.SpeedButton3->isHidden());
        QVERIFY(!f.Timer1->isActive());
        QCOMPARE(f.tempWavPath(), tmp.path() + QStringLiteral("/temp.wav"));
    }

    void recordPlayClose()
    {
        MediaPlayer player;
        QTemporaryDir tmp;
        TForm2 f(player, tmp.path());
        f.show();
        QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
        QVERIFY(f.RecStart);
        QVERIFY(!f.SpeedButton3->isHidden());
        QVERIFY(!f.SpeedButton1->isEnabled());
        QVERIFY(f.SpeedButton2->isEnabled());
        QCOMPARE(f.Timer1->interval(), 1000);
        QCOMPARE(player.mode(), MediaPlayer::Mode::Recording);
        // Two ticks, then stop: the next tick ends and saves the recording.
        QTRY_COMPARE_WITH_TIMEOUT(f.CountSec, 2, 5000);
        QCOMPARE(f.Gauge1->value(), 40);
        QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
        QCOMPARE(f.CountSec, 5);
        QTRY_VERIFY_WITH_TIMEOUT(!f.RecStart, 3000);
        QVERIFY(f.SpeedButton3->isHidden());
        QVERIFY(f.SpeedButton1->isEnabled());
        QVERIFY(!f.Timer1->isActive());
        const auto info = ReadWavInfo(f.tempWavPath());
        QVERIFY(info);
        QVERIFY2(info->lengthMs() >= 2000 && info->lengthMs() <= 4500, qPrintable(QString::number(info->lengthMs())));

        // Play: the bar shows hundredths of the length and the playback ends by itself.
        QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
        QVERIFY(f.PlayStart);
        QVERIFY(!f.SpeedButton2->isEnabled());
        QVERIFY(!f.SpeedButton3->isHidden());
        QCOMPARE(f.Timer1->interval(), 100);
        QCOMPARE(f.Percent, int(info->lengthMs() / 100));
        QTRY_VERIFY_WITH_TIMEOUT(f.Gauge1->value() >= 20, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.PlayStart, 10000);
        QCOMPARE(f.Gauge1->value(), 0);
        QVERIFY(f.SpeedButton3->isHidden());
        QVERIFY(f.SpeedButton1->isEnabled());
        QVERIFY(f.SpeedButton2->isEnabled());

        // Close deletes the file and resets the buttons.
        QTest::mouseClick(f.Button1, Qt::LeftButton);
        QVERIFY(!f.isVisible());
        QVERIFY(!QFileInfo::exists(f.tempWavPath()));
        QVERIFY(!f.SpeedButton1->isEnabled());
        f.show();
        QVERIFY(!f.SpeedButton1->isEnabled());
        QVERIFY(errors.isEmpty());
    }

    void closeWhileRecording()
    {
        MediaPlayer player;
        QTemporaryDir tmp;
        TForm2 f(player, tmp.path());
        f.show();
        QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
        QTest::qWait(300);
        QString savedWhileClosing;
        // The file is saved (a valid WAV) before the close deletes it.
        QObject::connect(player.recorder(), &AnswerRecorder::recordingChanged, &f, [&](bool on) {
            if (!on && ReadWavInfo(f.tempWavPath()))
                savedWhileClosing = f.tempWavPath();
        });
        f.close();
        QCOMPARE(savedWhileClosing, f.tempWavPath());
        QVERIFY(!QFileInfo::exists(f.tempWavPath()));
        QCOMPARE(player.mode(), MediaPlayer::Mode::NotOpen);
        QVERIFY(!f.Timer1->isActive());
        QVERIFY(!f.RecStart);
        QVERIFY(errors.isEmpty());
    }

    void closeWhilePlaying()
    {
        MediaPlayer player;
        QTemporaryDir tmp;
        TForm2 f(player, tmp.path());
        QVERIFY(makeTone(f.tempWavPath(), 3.0, 440));
        f.show();
        f.SpeedButton1->setEnabled(true);
        QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), MediaPlayer::Mode::Playing, 3000);
        f.close();
        QCOMPARE(player.mode(), MediaPlayer::Mode::NotOpen);
        QVERIFY(!f.PlayStart);
        QCOMPARE(f.Gauge1->value(), 0);
        QVERIFY(!QFileInfo::exists(f.tempWavPath()));
    }
};

VEMLO_SOUND_TEST_MAIN(TestVerSound)
#include "tst_versound.moc"
