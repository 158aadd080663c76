// The verdicts on real recordings from the test microphone of the private
// sound server: a steady tone, the same microphone muted, and the recording
// volume turned far up; measured on the file and live by the recorder.
#include "AnswerRecorder.h"
#include "AudioTestUtil.h"
#include "CaptureStream.h"
#include "SoundSystem.h"
#include "SoundTestMain.h"
#include "SpeechAnalysis.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace audiotest;

class TestRecorded : public QObject
{
    Q_OBJECT
    CaptureStream capture; // the one stream this test's meters, players and recorders read
    std::unique_ptr<SoundSystem> sound;
    const QString mic = QStringLiteral("micfeed.monitor");

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_ENV();
        sound = CreatePulseSoundSystem();
        QVERIFY(sound->available());
        QCOMPARE(sound->setDefaultDevice(SoundDir::Capture, mic), 0);
        QString err;
        QVERIFY2(capture.start(&err, true), qPrintable(err));
    }
    void cleanup()
    {
        pactl({QStringLiteral("set-source-mute"), mic, QStringLiteral("0")});
        pactl({QStringLiteral("set-source-volume"), mic, QStringLiteral("100%")});
    }
    void cleanupTestCase()
    {
        if (!qEnvironmentVariableIsEmpty("VEMLO_TEST_ENV"))
            pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")});
    }

    void verdicts_data()
    {
        QTest::addColumn<bool>("mute");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("clipped");
        QTest::newRow("test microphone") << false << "100%" << false << false;
        QTest::newRow("microphone muted") << true << "100%" << true << false;
        QTest::newRow("recording volume far up") << false << "300%" << false << true;
    }
    void verdicts()
    {
        QFETCH(bool, mute);
        QFETCH(QString, volume);
        QFETCH(bool, silent);
        QFETCH(bool, clipped);
        pactl({QStringLiteral("set-source-mute"), mic, mute ? QStringLiteral("1") : QStringLiteral("0")});
        pactl({QStringLiteral("set-source-volume"), mic, volume});
        QTest::qWait(500); // the change reaches the running stream

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Answer1.wav"));
        AnswerRecorder rec(capture);
        rec.StartAnswerRecording(file);
        QTest::qWait(3000);
        rec.StopAnswerRecording();
        QVERIFY(rec.waitComplete());

        QString error;
        const auto f = speech::AnalyseWavFile(file, &error);
        QVERIFY2(f, qPrintable(error));
        const QString d = QStringLiteral("length %1 ms, voiced %2 ms, spoken %3 ms, longest pause %4 ms, "
                                         "clipped %5 %, floor %6 dBFS, peak %7 dBFS")
                              .arg(f->lengthMs).arg(f->voicedMs).arg(f->spokenMs).arg(f->longestPauseMs)
                              .arg(f->clippedShare * 100, 0, 'f', 2).arg(f->noiseFloorDbfs, 0, 'f', 1)
                              .arg(f->peakDbfs, 0, 'f', 1);
        qInfo("%s: %s", QTest::currentDataTag(), qPrintable(d));
        QVERIFY2(f->lengthMs >= 2800, qPrintable(d));
        QVERIFY2(f->silent == silent, qPrintable(d));
        QVERIFY2(f->clipped == clipped, qPrintable(d));
        if (!silent)
            QVERIFY2(f->voicedMs >= f->lengthMs - 100, qPrintable(d));

        // The recorder's live figures: the same frames, the floor measured
        // on the moments before the start.
        const auto live = rec.speechFigures(file);
        QVERIFY(live);
        qInfo("%s, live: voiced %lld ms, floor %.1f dBFS (measured %d)", QTest::currentDataTag(),
              live->voicedMs, live->noiseFloorDbfs, int(live->noiseFloorMeasured));
        QVERIFY(live->noiseFloorMeasured);
        QCOMPARE(live->lengthMs, f->lengthMs);
        QCOMPARE(live->clippedShare, f->clippedShare);
        QCOMPARE(live->silent, silent);
        QCOMPARE(live->clipped, clipped);
    }
};

VEMLO_SOUND_TEST_MAIN(TestRecorded)
#include "tst_recorded.moc"
