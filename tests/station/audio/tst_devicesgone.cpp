// Inputs and outputs that go away in the middle of an answer, on a sound
// server of this test's own (so that the shared devices of the other tests
// stay): the recorder tells of a moved and of a lost input, the file stays
// valid, and the main thread keeps its timers when every device vanishes,
// with no object of the media back-end used after it was freed.
#include "AnswerRecorder.h"
#include "AudioErrors.h"
#include "AudioTestUtil.h"
#include "CaptureStream.h"
#include "MediaPlayer.h"
#include "PlaybackPages.h"
#include "SoundTestMain.h"
#include "WavFile.h"

#include <QElapsedTimer>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <glib.h>

using namespace audiotest;

namespace {
// What GLib and GStreamer complain of: a freed object released once more
// shows up as a critical from GObject.
QStringList backEndComplaints;
void onBackEndLog(const gchar *domain, GLogLevelFlags, const gchar *message, gpointer)
{
    backEndComplaints << QStringLiteral("%1: %2").arg(QString::fromUtf8(domain ? domain : ""), QString::fromUtf8(message));
}
} // namespace

class TestDevicesGone : public QObject
{
    Q_OBJECT
    CaptureStream capture; // the one stream this test's meters, players and recorders read
    QTemporaryDir serverDir;
    QTemporaryDir dir;
    QProcess server;
    QStringList loaded; // module ids this test loaded

    QString load(const QString &module, const QStringList &args)
    {
        const QString id = pactl(QStringList{QStringLiteral("load-module"), module} + args);
        if (!id.isEmpty())
            loaded << id;
        return id;
    }
    void unload(const QString &id)
    {
        pactl({QStringLiteral("unload-module"), id});
        loaded.removeAll(id);
    }
    static QString sine(const QString &name, int freq)
    {
        return QStringLiteral("source_name=%1 frequency=%2").arg(name).arg(freq);
    }
    // Saved WAV: header matches the file, and its length.
    static qint64 checkedLengthMs(const QString &file)
    {
        QString why;
        const auto info = ReadWavInfo(file, &why);
        if (!info || QFileInfo(file).size() != info->dataOffset + info->dataBytes)
            return -1;
        return info->lengthMs();
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_ENV();
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
        for (const char *domain : {"GLib-GObject", "GStreamer", "GLib"})
            g_log_set_handler(domain, levels, onBackEndLog, nullptr);
        // A server with no device at all; each case loads what it needs.
        const QString socket = serverDir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), serverDir.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), serverDir.filePath(QStringLiteral("pulse")));
        env.remove(QStringLiteral("PULSE_SERVER"));
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--disallow-exit"), QStringLiteral("-n"),
                      QStringLiteral("--log-target=file:%1").arg(serverDir.filePath(QStringLiteral("log"))),
                      QStringLiteral("--load=module-native-protocol-unix socket=%1").arg(socket)});
        QVERIFY(server.waitForStarted());
        // Everything in this process, pactl included, talks to that server.
        qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(socket));
        int rc = -1;
        for (int i = 0; i < 100 && rc != 0; ++i) {
            run(QStringLiteral("pactl"), {QStringLiteral("info")}, &rc);
            if (rc != 0)
                QTest::qWait(100);
        }
        QCOMPARE(rc, 0);
        QVERIFY(makeTone(dir.filePath(QStringLiteral("melody.mp3")), 3.0, 330));
        QVERIFY(makeTone(dir.filePath(QStringLiteral("prompt.wav")), 0.4, 660));
        QVERIFY(makeTone(dir.filePath(QStringLiteral("answer.wav")), 20.0, 550));
    }
    void cleanupTestCase()
    {
        if (server.state() == QProcess::NotRunning)
            return;
        capture.stop();
        server.terminate();
        server.waitForFinished(5000);
    }
    void cleanup()
    {
        for (const QString &id : QStringList(loaded))
            unload(id);
    }

    // With no speakers at all, the melody is not started into nothing (that
    // fails at once, and every such start can lock the window up); it
    // starts when speakers come. A prompt still plays to them at once.
    // First of the cases: the players are made before this process ever
    // saw a sound device, as at a station that starts with none plugged in.
    void melodyWaitsForSpeakers()
    {
        QTRY_VERIFY_WITH_TIMEOUT(QMediaDevices::audioOutputs().isEmpty(), 5000);
        MediaPlayer melody(capture);
        melody.setFileName(dir.filePath(QStringLiteral("melody.mp3")));
        melody.Open();
        melody.Play();
        QTest::qWait(1500);
        QVERIFY(melody.mode() != MediaPlayer::Mode::Playing);

        QVERIFY(!load(QStringLiteral("module-null-sink"), {QStringLiteral("sink_name=spk2")}).isEmpty());
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("spk2")});
        // Sounding: a position that moves inside the file.
        QTRY_VERIFY_WITH_TIMEOUT(melody.Position() > 0 && melody.Position() < melody.Length(), 10000);
        QCOMPARE(melody.mode(), MediaPlayer::Mode::Playing);

        PromptPlayer prompts(dir.path());
        prompts.PlayPrompt(dir.path(), QStringLiteral("prompt.wav"));
        QTRY_VERIFY_WITH_TIMEOUT(prompts.isPlaying(), 5000);
        melody.Close();
        // Speakers that came after the players were made go away again:
        // nothing of the back-end is used after it was freed.
        for (const QString &id : QStringList(loaded))
            unload(id);
        QTRY_VERIFY_WITH_TIMEOUT(QMediaDevices::audioOutputs().isEmpty(), 5000);
        QTest::qWait(500);
        QVERIFY2(backEndComplaints.isEmpty(), qPrintable(backEndComplaints.join(QLatin1Char('\n'))));
    }

    void inputMovedIsTold()
    {
        const QString a = load(QStringLiteral("module-sine-source"), {sine(QStringLiteral("micA"), 440)});
        QVERIFY(!a.isEmpty());
        QVERIFY(!load(QStringLiteral("module-sine-source"), {sine(QStringLiteral("micB"), 880)}).isEmpty());
        pactl({QStringLiteral("set-default-source"), QStringLiteral("micA")});
        capture.stop();
        QString why;
        QVERIFY2(capture.start(&why, true), qPrintable(why));

        AnswerRecorder rec(capture);
        QSignalSpy moved(&rec, &AnswerRecorder::inputMoved);
        QSignalSpy lost(&rec, &AnswerRecorder::microphoneLost);
        const QString file = dir.filePath(QStringLiteral("Answer1.wav"));
        rec.StartAnswerRecording(file);
        QTest::qWait(1000);
        unload(a);
        QVERIFY(moved.wait(2000));
        QVERIFY2(moved.first().first().toString().contains(QLatin1String("880")),
                 qPrintable(moved.first().first().toString()));
        QVERIFY(rec.isRecording()); // recording goes on from the other input
        QTest::qWait(1000);
        rec.StopAnswerRecording();
        QVERIFY(rec.waitComplete());
        QCOMPARE(lost.count(), 0);
        QVERIFY(checkedLengthMs(file) >= 1900);
    }

    void lostInputStopsRecordingAndTells()
    {
        const QString only = load(QStringLiteral("module-sine-source"), {sine(QStringLiteral("micC"), 440)});
        QVERIFY(!only.isEmpty());
        pactl({QStringLiteral("set-default-source"), QStringLiteral("micC")});
        capture.stop();
        QString why;
        QVERIFY2(capture.start(&why, true), qPrintable(why));

        AnswerRecorder rec(capture);
        QSignalSpy lost(&rec, &AnswerRecorder::microphoneLost);
        QSignalSpy finished(&rec, &AnswerRecorder::recordingFinished);
        const QString file = dir.filePath(QStringLiteral("Answer2.wav"));
        QElapsedTimer sinceStart;
        sinceStart.start();
        rec.StartAnswerRecording(file);
        QTest::qWait(2500);
        QElapsedTimer sinceGone;
        unload(only); // no input is left
        sinceGone.start();
        // The input was gone by now: a busy machine may make the wait and
        // the unloading take longer than asked, never the recording longer.
        const qint64 goneBy = sinceStart.elapsed();
        QVERIFY(lost.wait(3000));
        QVERIFY2(sinceGone.elapsed() < 1000, qPrintable(QString::number(sinceGone.elapsed())));
        QVERIFY(!rec.isRecording());
        QCOMPARE(lost.first().at(0).toString(), file);
        QVERIFY(finished.count() == 1 || finished.wait(1000));
        // The file is complete and valid, and holds what was saved.
        const qint64 length = checkedLengthMs(file);
        QCOMPARE(length, lost.first().at(1).toLongLong());
        QVERIFY2(length > 0 && length <= goneBy + 200,
                 qPrintable(QStringLiteral("%1 ms saved, input gone by %2 ms").arg(length).arg(goneBy)));

        // Without an input the next answer cannot start, and says so.
        QVERIFY_THROWS_EXCEPTION(EAudioError, rec.StartAnswerRecording(dir.filePath(QStringLiteral("Answer3.wav"))));
        // An input that comes back is used by the answer after.
        QVERIFY(!load(QStringLiteral("module-sine-source"), {sine(QStringLiteral("micD"), 440)}).isEmpty());
        pactl({QStringLiteral("set-default-source"), QStringLiteral("micD")});
        const QString next = dir.filePath(QStringLiteral("Answer4.wav"));
        rec.StartAnswerRecording(next);
        QTest::qWait(1000);
        rec.StopAnswerRecording();
        QVERIFY(rec.waitComplete());
        QVERIFY(checkedLengthMs(next) >= 900);
    }

    void clockRunsWhenEverythingGoes()
    {
        const QString sink = load(QStringLiteral("module-null-sink"), {QStringLiteral("sink_name=spk")});
        const QString mic = load(QStringLiteral("module-sine-source"), {sine(QStringLiteral("micE"), 440)});
        QVERIFY(!sink.isEmpty() && !mic.isEmpty());
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("spk")});
        pactl({QStringLiteral("set-default-source"), QStringLiteral("micE")});
        capture.stop();
        QString why;
        QVERIFY2(capture.start(&why, true), qPrintable(why));

        // An answer being recorded, the melody looping on its timer, prompts
        // and an answer playing, and a clock that looks at all of them on
        // every tick, as the pages do.
        AnswerRecorder rec(capture);
        MediaPlayer melody(capture), answer(capture);
        PlaybackController pages(melody);
        QVERIFY(pages.StartMelody(dir.filePath(QStringLiteral("melody.mp3"))));
        PromptPlayer prompts(dir.path());
        answer.setFileName(dir.filePath(QStringLiteral("answer.wav")));
        answer.Open();
        answer.Play();
        rec.StartAnswerRecording(dir.filePath(QStringLiteral("Answer1.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(melody.Position() > 0 && answer.Position() > 0, 5000);

        QElapsedTimer sinceTick;
        qint64 longest = 0;
        int ticks = 0;
        QTimer clock;
        clock.setInterval(100);
        connect(&clock, &QTimer::timeout, this, [&] {
            longest = std::max(longest, sinceTick.restart());
            ++ticks;
            melody.Position();
            melody.Length();
            melody.mode();
            answer.Position();
            answer.mode();
            rec.isRecording();
            if (ticks % 10 == 0)
                prompts.PlayPrompt(dir.path(), QStringLiteral("prompt.wav"));
        });
        sinceTick.start();
        clock.start();
        QTest::qWait(1000);
        for (const QString &id : QStringList(loaded))
            unload(id);
        QTest::qWait(6000);
        clock.stop();
        qInfo("longest gap between ticks: %lld ms", (long long)longest);
        // A call that waits on the vanished devices stands for many seconds;
        // a loaded machine alone delays a tick by about a second at most.
        QVERIFY2(longest < 3000, qPrintable(QStringLiteral("the clock stood %1 ms").arg(longest)));
        // It kept ticking: a busy machine may merge late ticks, so only a
        // tick about every second is asked for here; the gap above is the
        // real check.
        QVERIFY2(ticks >= 7, qPrintable(QStringLiteral("%1 ticks in 7 s").arg(ticks)));
        QVERIFY(!rec.isRecording()); // the microphone went with the rest
        pages.StopExamMelody();
        answer.Close();
        QVERIFY2(backEndComplaints.isEmpty(), qPrintable(backEndComplaints.join(QLatin1Char('\n'))));
    }
};

VEMLO_SOUND_TEST_MAIN(TestDevicesGone)
#include "tst_devicesgone.moc"
