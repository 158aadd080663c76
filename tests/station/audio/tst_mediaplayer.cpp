// The shared player on wav and mp3, and the prompt player.
#include "AudioErrors.h"
#include "AudioTestUtil.h"
#include "CaptureStream.h"
#include "MediaPlayer.h"
#include "SoundTestMain.h"
#include "WavFile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace audiotest;

class TestMediaPlayer : public QObject
{
    Q_OBJECT
    CaptureStream capture; // the one stream this test's meters, players and recorders read
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_ENV();
        QVERIFY(makeTone(dir.filePath(QStringLiteral("3s.mp3")), 3.0, 440));
        QVERIFY(makeTone(dir.filePath(QStringLiteral("2s.wav")), 2.0, 440));
        QVERIFY(makeTone(dir.filePath(QStringLiteral("3s.wav")), 3.0, 440));
        QVERIFY(makeTone(dir.filePath(QStringLiteral("8s.wav")), 8.0, 440));
        QVERIFY(makeTone(dir.filePath(QStringLiteral("8s.mp3")), 8.0, 440));
        QVERIFY(makeTone(dir.filePath(QStringLiteral("short.wav")), 0.4, 440));
    }

    void lengthRightAfterOpen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("slack");
        // An mp3 frame is 26 ms; encoders add a little padding.
        QTest::newRow("mp3") << "3s.mp3" << 3000 << 80;
        QTest::newRow("wav") << "2s.wav" << 2000 << 5;
    }
    void lengthRightAfterOpen()
    {
        QFETCH(QString, file);
        QFETCH(int, ms);
        QFETCH(int, slack);
        MediaPlayer p(capture);
        p.setFileName(dir.filePath(file));
        p.Open();
        QVERIFY(p.isOpen());
        QVERIFY2(std::abs(p.Length() - ms) <= slack, qPrintable(QString::number(p.Length())));
        QCOMPARE(p.Position(), 0);
        QCOMPARE(p.mode(), MediaPlayer::Mode::Stopped);
        p.Close();
        QVERIFY(!p.isOpen());
        QCOMPARE(p.Length(), 0);
        p.Close(); // harmless twice
    }

    void positionFollowsPlayback_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("mp3 (melody)") << "3s.mp3";
        QTest::newRow("wav (answer)") << "3s.wav";
    }
    void positionFollowsPlayback()
    {
        QFETCH(QString, file);
        MediaPlayer p(capture);
        p.setFileName(dir.filePath(file));
        p.Open();
        p.Play();
        QCOMPARE(p.mode(), MediaPlayer::Mode::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(p.Position() >= 500, 5000);
        QVERIFY(p.Position() < p.Length());
        // Setting the position stops there; Play goes on from it.
        p.setPosition(2000);
        QCOMPARE(p.mode(), MediaPlayer::Mode::Stopped);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(p.Position() - 2000) <= 100, 3000);
        p.Play();
        // At the end, Position equals Length.
        QTRY_COMPARE_WITH_TIMEOUT(p.Position(), p.Length(), 5000);
        QVERIFY(p.mode() != MediaPlayer::Mode::Playing);
        p.Rewind();
        QTRY_VERIFY_WITH_TIMEOUT(p.Position() < 100, 3000);
        p.Stop();
        p.Close();
    }

    // The answer rows' slider: seek, play, seek again while playing. Each
    // time the sound must go on from the new place (a stalled output keeps
    // the position still).
    void seekAndPlayRepeated_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("wav (answer)") << "8s.wav";
        QTest::newRow("mp3 (melody)") << "8s.mp3";
    }
    void seekAndPlayRepeated()
    {
        QFETCH(QString, file);
        MediaPlayer p(capture);
        p.setFileName(dir.filePath(file));
        p.Open();
        p.Play();
        QTRY_VERIFY_WITH_TIMEOUT(p.Position() >= 200, 5000);
        for (const qint64 to : {5000, 1000, 6000, 3000, 0}) {
            p.setPosition(to);
            QTRY_VERIFY_WITH_TIMEOUT(std::abs(p.Position() - to) <= 100, 3000);
            p.Play();
            QCOMPARE(p.mode(), MediaPlayer::Mode::Playing);
            QTRY_VERIFY2_WITH_TIMEOUT(p.Position() >= to + 400, qPrintable(QString::number(p.Position())), 8000);
            QVERIFY(p.Position() < to + 6000);
        }
        p.Close();
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing file") << "none.mp3" << QByteArray();
        QTest::newRow("not media") << "junk.mp3" << QByteArray(5000, 'z');
    }
    void openFailures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = dir.filePath(name);
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        MediaPlayer p(capture);
        p.setFileName(path);
        try {
            p.Open();
            QFAIL("no error");
        } catch (const EAudioError &e) {
            QVERIFY(e.message().contains(QFileInfo(path).fileName()));
        }
        QVERIFY(!p.isOpen());
        p.Stop(); // nothing open: nothing happens
        p.Close();
    }

    void recordsThroughPlayer()
    {
        MediaPlayer p(capture);
        const QString file = dir.filePath(QStringLiteral("rec.wav"));
        QVERIFY(p.CreateNewWave(file));
        p.setFileName(file);
        p.StartRecording();
        QCOMPARE(p.mode(), MediaPlayer::Mode::Recording);
        QTest::qWait(700);
        p.Stop();
        p.Save();
        p.Close();
        QCOMPARE(p.mode(), MediaPlayer::Mode::NotOpen);
        const auto info = ReadWavInfo(file);
        QVERIFY(info);
        QVERIFY(info->lengthMs() >= 600);
        // And plays back.
        p.Open();
        QVERIFY(std::abs(p.Length() - info->lengthMs()) <= 30);
        p.Close();
    }

    // A prompt that is no WAV file plays through the media back-end, made
    // for it then; a WAV prompt after it cuts it off. Not the last test: a
    // back-end sink released just before the process exits was seen to
    // abort in libpulse while Qt's static sound server connection was torn
    // down (the test itself had passed).
    void promptNotWav()
    {
        QTemporaryDir tmp;
        PromptPlayer prompts(tmp.path());
        const QString root = dir.path() + QLatin1Char('/');
        prompts.PlayPrompt(root, QStringLiteral("3s.mp3"));
        QCOMPARE(prompts.currentFile(), dir.filePath(QStringLiteral("3s.mp3")));
        QTRY_VERIFY_WITH_TIMEOUT(prompts.isPlaying(), 5000);
        prompts.PlayPrompt(root, QStringLiteral("short.wav"));
        QCOMPARE(prompts.currentFile(), dir.filePath(QStringLiteral("short.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(!prompts.isPlaying(), 3000);
    }

    void promptsCutEachOther()
    {
        QTemporaryDir tmp;
        PromptPlayer prompts(tmp.path());
        const QString root = dir.path() + QLatin1Char('/');
        prompts.PlayPrompt(root, QStringLiteral("2s.wav"));
        QTRY_VERIFY_WITH_TIMEOUT(prompts.isPlaying(), 3000);
        QCOMPARE(prompts.currentFile(), dir.filePath(QStringLiteral("2s.wav")));
        // The next prompt cuts the first one off; names with "\" work too.
        prompts.PlayPrompt(dir.path(), QStringLiteral("\\short.wav"));
        QCOMPARE(prompts.currentFile(), dir.filePath(QStringLiteral("short.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(prompts.isPlaying(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!prompts.isPlaying(), 3000); // 0.4 s, not 2 s
        // A missing prompt plays the short beep.
        prompts.PlayPrompt(root, QStringLiteral("Sound\\Task9.wav"));
        QCOMPARE(prompts.currentFile(), prompts.beepFile());
        const auto beep = ReadWavInfo(prompts.beepFile());
        QVERIFY(beep);
        QVERIFY(beep->lengthMs() > 50 && beep->lengthMs() < 500);
        QTRY_VERIFY_WITH_TIMEOUT(prompts.isPlaying(), 3000);
    }
};

// The last test deletes a sink while it plays, so the sound server's answer
// to its drain is still on its way as the tests end.
VEMLO_SOUND_TEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
