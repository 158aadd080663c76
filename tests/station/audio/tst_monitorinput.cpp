// Monitors of outputs in the middle of an answer, on a sound server of this
// test's own (scripts/with-test-env once more, PulseAudio or PipeWire as
// VEMLO_SOUND_SERVER says), whose microphones it takes away: a monitor the
// server falls back on or moves the stream to is a lost microphone (the
// recording stops, its file is valid and holds the voice only), while a
// monitor chosen as the input is recorded from.
//
// The microphone here ("voice") carries a 440 Hz tone; the speakers play a
// 660 Hz "melody", so that what lands in a file tells where it came from.
#include "AnswerRecorder.h"
#include "AudioErrors.h"
#include "AudioTestUtil.h"
#include "CaptureStream.h"
#include "SoundTestMain.h"
#include "WavFile.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace audiotest;

namespace {
constexpr double VoiceHz = 440;
constexpr double MelodyHz = 660;
constexpr int Rate = CaptureStream::SampleRate;
const QString Voice = QStringLiteral("voice");
const QString Monitor = QStringLiteral("speakers.monitor");

enum class Loss { Unloaded, MovedByServer };
enum class Choice { WhileStreamRuns, BeforeStreamStarts, DuringAnswer };

// The file is a complete WAV file (its header matches its size): its frames,
// -1 when not.
qint64 validFrames(const QString &file)
{
    const auto info = ReadWavInfo(file);
    if (!info || QFileInfo(file).size() != info->dataOffset + info->dataBytes)
        return -1;
    return info->dataBytes / qint64(sizeof(qint16));
}

// Each 100 ms of the file that holds sound throughout is a tone of `hz`:
// the first window that is not, as text; empty when all are. (Where sound
// begins after a gap, the server's resampler rings and the count of zero
// crossings means nothing.)
QString firstWindowNotAt(const Samples &smp, double hz, size_t from = 0)
{
    const size_t tenth = size_t(Rate / 10);
    const size_t slice = tenth / 10;
    for (size_t at = from; at + tenth <= smp.s.size(); at += tenth) {
        bool sounding = true;
        for (size_t part = at; part < at + tenth && sounding; part += slice)
            sounding = rms(smp.s, part, part + slice) > 0.05;
        if (!sounding)
            continue;
        const double f = frequency(smp.s, at, at + tenth, Rate);
        if (std::abs(f - hz) > hz * 0.03)
            return QStringLiteral("%1 Hz at %2 ms").arg(f).arg(qint64(at) * 1000 / Rate);
    }
    return QString();
}
} // namespace

Q_DECLARE_METATYPE(Loss)
Q_DECLARE_METATYPE(Choice)

class TestMonitorInput : public QObject {
    Q_OBJECT
    CaptureStream capture;   // the one stream this test's meters, players and recorders read
    QProcess env;            // holds the server of this test
    QProcess tone, speakers; // the melody: sox into pacat on the speakers
    QTemporaryDir dir;

    static QString moduleOf(const QString &source)
    {
        const QRegularExpression re(QStringLiteral("^(\\d+)\\s.*source_name=%1(\\s|$)").arg(source),
                                    QRegularExpression::MultilineOption);
        return re.match(pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}))
            .captured(1);
    }
    static void loadVoice()
    {
        if (moduleOf(Voice).isEmpty())
            pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                   QStringLiteral("master=micfeed.monitor"), QStringLiteral("source_name=%1").arg(Voice),
                   QStringLiteral("channels=1"), QStringLiteral("channel_map=mono"),
                   QStringLiteral("source_properties=device.description=Voice")});
    }
    static QString defaultSource() { return pactl({QStringLiteral("get-default-source")}); }
    static bool setDefaultSource(const QString &name)
    {
        pactl({QStringLiteral("set-default-source"), name});
        return QTest::qWaitFor([&] { return defaultSource() == name; }, 10000);
    }
    // The server's index of this process's capture stream, -1 when none.
    static int ourStream()
    {
        const QString list = pactl({QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"),
                                    QStringLiteral("source-outputs")});
        const QJsonArray outputs = QJsonDocument::fromJson(list.toUtf8()).array();
        for (const auto &o : outputs) {
            const QJsonObject props = o.toObject().value(QLatin1String("properties")).toObject();
            if (props.value(QLatin1String("application.name")).toString()
                == QLatin1String("VemloEGE capture"))
                return o.toObject().value(QLatin1String("index")).toInt(-1);
        }
        return -1;
    }
    // The server's index of the input a capture stream reads, -1 when the
    // stream is not there.
    static int inputOf(int stream)
    {
        const QString list = pactl({QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"),
                                    QStringLiteral("source-outputs")});
        for (const auto &o : QJsonDocument::fromJson(list.toUtf8()).array())
            if (o.toObject().value(QLatin1String("index")).toInt(-1) == stream)
                return o.toObject().value(QLatin1String("source")).toInt(-1);
        return -1;
    }
    static int sourceIndex(const QString &name)
    {
        const QRegularExpression re(QStringLiteral("^(\\d+)\\s+%1\\s").arg(QRegularExpression::escape(name)),
                                    QRegularExpression::MultilineOption);
        const auto m =
            re.match(pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // The server moves the stream to the monitor, as a server does on its
    // own. Under PipeWire the move is a target that the session manager
    // acts on, and WirePlumber's restore-stream sets a new stream's
    // remembered target (here the voice) whenever it gets to the stream: on
    // a busy machine that can come after the move and undo it, and the
    // stream stays on the voice without ever being moved. The move is made
    // again until the server has acted on it: the stream is on the monitor,
    // or it is gone from the server because the station let go of it. True
    // once moved.
    bool moveToMonitor(int stream, const QSignalSpy &lost)
    {
        if (sourceIndex(Monitor) < 0)
            return false;
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (attempt > 0)
                qInfo("the move was undone by the session manager: made again");
            pactl({QStringLiteral("move-source-output"), QString::number(stream), Monitor});
            if (QTest::qWaitFor([&] { return lost.count() > 0 || inputOf(stream) != sourceIndex(Voice); },
                                1000))
                return true;
        }
        return false;
    }
    // The stream runs afresh on the voice, with its clock settled.
    bool streamOnVoice()
    {
        loadVoice();
        if (!setDefaultSource(Voice))
            return false;
        capture.stop();
        QString why;
        if (!capture.start(&why, true)) {
            qWarning("capture: %s", qPrintable(why));
            return false;
        }
        return capture.waitDelivered(capture.deliveredIndex() + Rate, 10000)
               && capture.waitDelivered(capture.captureIndex(), 5000);
    }
    // Waits until the recorder has taken `frames` frames of this answer.
    static bool recorded(const AnswerRecorder &rec, qint64 frames)
    {
        return QTest::qWaitFor([&] { return rec.recordedFrames() >= frames; }, 15000);
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_ENV();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("VEMLO_TEST_DISPLAY_OFF"), QStringLiteral("1"));
        env.setProcessEnvironment(e);
        env.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The command stays until its input is closed; then the environment
        // stops its server.
        env.start(QStringLiteral(VEMLO_TEST_SOURCE_DIR "/scripts/with-test-env"),
                  {QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("printf 'server=%s\\n' \"$PULSE_RUNTIME_PATH\"; read _")});
        QVERIFY(env.waitForStarted());
        QString runtime;
        while (runtime.isEmpty()) {
            QVERIFY2(env.canReadLine() || env.waitForReadyRead(60000), "the test environment did not start");
            while (env.canReadLine()) {
                const QString line = QString::fromLocal8Bit(env.readLine()).trimmed();
                if (line.startsWith(QLatin1String("server=")))
                    runtime = line.mid(7);
            }
        }
        // Everything of this process, pactl and pacat included, talks to that server.
        qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(runtime) + "/native");
        QCOMPARE(pactl({QStringLiteral("get-default-sink")}), QStringLiteral("speakers"));

        // Its microphones go: the voice is the only input besides the monitors.
        loadVoice();
        QVERIFY(!moduleOf(Voice).isEmpty());
        QVERIFY(setDefaultSource(Voice));
        for (const QString &mic : {QStringLiteral("microphone"), QStringLiteral("microphone2")}) {
            const QString id = moduleOf(mic);
            QVERIFY2(!id.isEmpty(), qPrintable(mic));
            pactl({QStringLiteral("unload-module"), id});
        }
        tone.setStandardOutputProcess(&speakers);
        tone.start(QStringLiteral("sox"),
                   {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                    QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                    QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-t"),
                    QStringLiteral("raw"), QStringLiteral("-"), QStringLiteral("synth"),
                    QStringLiteral("3600"), QStringLiteral("sine"), QString::number(MelodyHz),
                    QStringLiteral("vol"), QStringLiteral("0.5")});
        speakers.start(QStringLiteral("pacat"),
                       {QStringLiteral("--raw"), QStringLiteral("--device=speakers"),
                        QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                        QStringLiteral("--format=s16le")});
        QVERIFY(tone.waitForStarted() && speakers.waitForStarted());
    }
    void cleanupTestCase()
    {
        if (env.state() == QProcess::NotRunning)
            return;
        capture.stop();
        tone.kill();
        speakers.kill();
        tone.waitForFinished(5000);
        speakers.waitForFinished(5000);
        env.closeWriteChannel();
        env.waitForFinished(20000);
    }

    void monitorInPlaceOfVoiceIsLost_data()
    {
        QTest::addColumn<Loss>("loss");
        QTest::newRow("voice unloaded, only monitors left") << Loss::Unloaded;
        QTest::newRow("stream moved to a monitor by the server") << Loss::MovedByServer;
    }
    void monitorInPlaceOfVoiceIsLost()
    {
        QFETCH(Loss, loss);
        QVERIFY(streamOnVoice());
        const int stream = ourStream();
        QVERIFY(stream >= 0);

        AnswerRecorder rec(capture);
        QSignalSpy lost(&rec, &AnswerRecorder::microphoneLost);
        QSignalSpy moved(&rec, &AnswerRecorder::inputMoved);
        QSignalSpy finished(&rec, &AnswerRecorder::recordingFinished);
        QElapsedTimer sinceCommand, sinceDone;
        qint64 fromCommandMs = -1, fromDoneMs = -1;
        connect(&rec, &AnswerRecorder::microphoneLost, this, [&] {
            fromCommandMs = sinceCommand.elapsed();
            fromDoneMs = sinceDone.elapsed();
        });
        const QString file = dir.filePath(QStringLiteral("Answer1.wav"));
        rec.StartAnswerRecording(file);
        QVERIFY(recorded(rec, Rate));
        const qint64 before = rec.recordedFrames();

        sinceCommand.start();
        if (loss == Loss::Unloaded)
            pactl({QStringLiteral("unload-module"), moduleOf(Voice)});
        else
            QVERIFY(moveToMonitor(stream, lost));
        sinceDone.start();
        QVERIFY(lost.count() == 1 || lost.wait(10000));
        qInfo("microphone lost %lld ms after the command began, %lld ms after it returned",
              (long long)fromCommandMs, (long long)fromDoneMs);
        QVERIFY(!rec.isRecording());
        QCOMPARE(lost.first().at(0).toString(), file);
        QVERIFY(finished.count() == 1 || finished.wait(10000));
        QCOMPARE(moved.count(), 0); // never "the microphone changed"

        // The file is complete and holds what was recorded up to the loss:
        // the voice, nothing of what the speakers play.
        const qint64 frames = validFrames(file);
        QVERIFY2(frames >= before, qPrintable(QStringLiteral("%1 frames of %2").arg(frames).arg(before)));
        QCOMPARE(frames * 1000 / Rate, lost.first().at(1).toLongLong());
        const Samples smp = readSamples(file);
        QVERIFY(rms(smp.s, 0, smp.s.size()) > 0.1);
        const QString other = firstWindowNotAt(smp, VoiceHz);
        QVERIFY2(other.isEmpty(), qPrintable(other));

        // The next answer: with the voice still there it records from it
        // again; with only monitors left it cannot start, until a microphone
        // comes.
        const QString next = dir.filePath(QStringLiteral("Answer2.wav"));
        if (loss == Loss::Unloaded) {
            QVERIFY_THROWS_EXCEPTION(EAudioError, rec.StartAnswerRecording(next));
            loadVoice();
            QVERIFY(setDefaultSource(Voice));
        }
        rec.StartAnswerRecording(next);
        QVERIFY(recorded(rec, Rate / 2));
        rec.StopAnswerRecording();
        QVERIFY(rec.waitComplete());
        QCOMPARE(lost.count(), 1);
        QCOMPARE(moved.count(), 0);
        QVERIFY(validFrames(next) > 0);
        const QString nextOther = firstWindowNotAt(readSamples(next), VoiceHz);
        QVERIFY2(nextOther.isEmpty(), qPrintable(nextOther));
    }

    void chosenMonitorIsRecorded_data()
    {
        QTest::addColumn<Choice>("choice");
        QTest::newRow("made the default while the stream runs") << Choice::WhileStreamRuns;
        QTest::newRow("the default when the stream starts") << Choice::BeforeStreamStarts;
        QTest::newRow("made the default during the answer") << Choice::DuringAnswer;
    }
    void chosenMonitorIsRecorded()
    {
        QFETCH(Choice, choice);
        QVERIFY(streamOnVoice());
        auto restore = qScopeGuard([] { setDefaultSource(Voice); });
        // The flag outlives this function: a move told after a failed wait
        // must not write into a finished stack frame.
        const auto streamMoved = std::make_shared<std::atomic<bool>>(false);
        const int listener = capture.addListener([streamMoved](CaptureStream::Event e, const QString &) {
            if (e == CaptureStream::Event::Moved)
                *streamMoved = true;
        });
        auto unlisten = qScopeGuard([this, listener] { capture.removeListener(listener); });
        if (choice == Choice::WhileStreamRuns) {
            QVERIFY(setDefaultSource(Monitor));
            QTRY_VERIFY_WITH_TIMEOUT(streamMoved->load(), 10000);
        } else if (choice == Choice::BeforeStreamStarts) {
            capture.stop();
            QVERIFY(setDefaultSource(Monitor));
            QString why;
            QVERIFY2(capture.start(&why, true), qPrintable(why));
        }
        if (choice != Choice::DuringAnswer)
            QVERIFY(capture.waitDelivered(capture.deliveredIndex() + Rate, 10000));

        AnswerRecorder rec(capture);
        QSignalSpy lost(&rec, &AnswerRecorder::microphoneLost);
        QSignalSpy moved(&rec, &AnswerRecorder::inputMoved);
        const QString file = dir.filePath(QStringLiteral("Answer3.wav"));
        rec.StartAnswerRecording(file);
        qint64 monitorFrom = 0; // frames recorded before the monitor was chosen
        if (choice == Choice::DuringAnswer) {
            QVERIFY(recorded(rec, Rate));
            QVERIFY(setDefaultSource(Monitor));
            QVERIFY(moved.count() == 1 || moved.wait(10000));
            QCOMPARE(moved.first().first().toString(), QStringLiteral("Monitor of Speakers"));
            monitorFrom = rec.recordedFrames();
        }
        QVERIFY(recorded(rec, monitorFrom + Rate * 3 / 2));
        QVERIFY(rec.isRecording());
        rec.StopAnswerRecording();
        QVERIFY(rec.waitComplete());
        QCOMPARE(lost.count(), 0);
        QCOMPARE(moved.count(), choice == Choice::DuringAnswer ? 1 : 0);

        // What the speakers play, from the chosen monitor (the first half
        // second after a move may still be the voice's).
        QVERIFY(validFrames(file) >= monitorFrom + Rate * 3 / 2);
        const Samples smp = readSamples(file);
        const QString other = firstWindowNotAt(smp, MelodyHz, size_t(monitorFrom + Rate / 2));
        QVERIFY2(other.isEmpty(), qPrintable(other));
        QVERIFY(rms(smp.s, size_t(monitorFrom + Rate / 2), smp.s.size()) > 0.1);
    }
};

VEMLO_SOUND_TEST_MAIN(TestMonitorInput)
#include "tst_monitorinput.moc"
