// Answer recording from the private sound server: length, signal and
// frequency of what lands in the file, the level meter beside it, and a
// recorder killed in the middle of an answer.
#include "../../support/FakeSoundSystem.h"
#include "AnswerRecorder.h"
#include "AudioTestUtil.h"
#include "CaptureStream.h"
#include "LevelMeter.h"
#include "SoundSystem.h"
#include "SoundTestMain.h"
#include "WavFile.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <cerrno>
#include <csignal>

using namespace audiotest;

class TestRecorder : public QObject
{
    Q_OBJECT
    CaptureStream capture; // the one stream this test's meters, players and recorders read
    std::unique_ptr<SoundSystem> sound;

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_ENV();
        sound = CreatePulseSoundSystem();
        QVERIFY(sound->available());
        // Whatever ran before on this server, the stream starts on the first
        // microphone, so that every row below moves it.
        pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")});
        QTRY_COMPARE_WITH_TIMEOUT(pactl({QStringLiteral("get-default-source")}), QStringLiteral("microphone"), 5000);
        QString err;
        QVERIFY2(capture.start(&err, true), qPrintable(err));
    }
    void cleanupTestCase()
    {
        if (!qEnvironmentVariableIsEmpty("VEMLO_TEST_ENV"))
            pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")});
    }

    void recordsWholeAnswer_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("freq");
        QTest::addColumn<int>("ms");
        QTest::addColumn<bool>("steady"); // the source keeps real time
        QTest::newRow("steady feed") << "micfeed.monitor" << 440.0 << 3000 << true;
        QTest::newRow("sine source, 2 s chunks") << "microphone" << 440.0 << 2500 << false;
        QTest::newRow("after switching to the second microphone") << "microphone2" << 880.0 << 2500 << false;
    }
    void recordsWholeAnswer()
    {
        QFETCH(QString, source);
        QFETCH(double, freq);
        QFETCH(int, ms);
        QFETCH(bool, steady);
        // The running stream follows the new default: the answer starts
        // once the server has moved it and everything captured up to then
        // has come (what the old input still held back never comes, and a
        // busy machine may take its time over the move).
        // The flag outlives this function: a move told after a failed wait
        // must not write into a finished stack frame.
        const auto moved = std::make_shared<std::atomic<bool>>(false);
        const int listener = capture.addListener([moved](CaptureStream::Event e, const QString &) {
            if (e == CaptureStream::Event::Moved)
                *moved = true;
        });
        auto unlisten = qScopeGuard([this, listener] { capture.removeListener(listener); });
        QCOMPARE(sound->setDefaultDevice(SoundDir::Capture, source), 0);
        QCOMPARE(pactl({QStringLiteral("get-default-source")}), source);
        QTRY_VERIFY_WITH_TIMEOUT(moved->load(), 10000);
        unlisten.dismiss();
        capture.removeListener(listener);
        // The answer starts once the stream has settled on the new input:
        // 4.5 s of its sound in hand, so that the stream's clock no longer
        // rests on blocks of the old input (it looks back 4 s). The change of
        // input in the exam is made on the sound check page, long before.
        QVERIFY(capture.waitDelivered(capture.deliveredIndex() + CaptureStream::SampleRate * 9 / 2, 15000));
        QVERIFY(capture.waitDelivered(capture.captureIndex(), 5000));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Answer1.wav"));
        QFile::copy(QFINDTESTDATA("tst_recorder.cpp"), file); // an old file to be replaced
        AnswerRecorder rec(capture);
        QElapsedTimer wall;
        rec.StartAnswerRecording(file);
        wall.start();
        QVERIFY(rec.isRecording());
        QTest::qWait(ms);
        const qint64 wallMs = wall.elapsed();
        QSignalSpy finished(&rec, &AnswerRecorder::recordingFinished);
        QElapsedTimer stopClock;
        stopClock.start();
        rec.StopAnswerRecording();
        // Stop hands the tail to the writer thread and returns: the page
        // that follows must not wait for a source's next burst.
        QVERIFY2(stopClock.elapsed() < 500, qPrintable(QString::number(stopClock.elapsed())));
        QVERIFY(!rec.isRecording());
        QVERIFY(finished.count() == 1 || finished.wait(AnswerRecorder::StopWaitMs + 3000));
        QCOMPARE(finished.first().first().toString(), file);
        QVERIFY(rec.isComplete(file));

        QString why;
        const auto info = ReadWavInfo(file, &why);
        QVERIFY2(info, qPrintable(why));
        QCOMPARE(info->formatTag, 1);
        QCOMPARE(info->channels, 1);
        QCOMPARE(info->bitsPerSample, 16);
        QCOMPARE(info->sampleRate, CaptureStream::SampleRate);
        QCOMPARE(QFileInfo(file).size(), info->dataOffset + info->dataBytes);
        // Within one meter buffer (128 ms) of the wall time.
        QVERIFY2(std::abs(info->lengthMs() - wallMs) <= 128,
                 qPrintable(QStringLiteral("file %1 ms, wall %2 ms").arg(info->lengthMs()).arg(wallMs)));

        const Samples smp = readSamples(file);
        const size_t n = smp.s.size();
        const size_t tenth = size_t(CaptureStream::SampleRate / 10);
        QVERIFY(n > 4 * tenth);
        // Sound from the very start to the very end.
        QVERIFY2(rms(smp.s, 0, tenth) > 0.05, "the first 100 ms are silent");
        // The tail is sound, not silence filled in for sound still on its
        // way (a bursty source hands the last second over up to 2 s late).
        for (size_t from = n - 10 * tenth; from < n; from += tenth)
            QVERIFY2(rms(smp.s, from, std::min(n, from + tenth)) > 0.05,
                     qPrintable(QStringLiteral("silence %1 ms before the end")
                                    .arg((n - from) * 1000 / CaptureStream::SampleRate)));
        QVERIFY(rms(smp.s, 0, n) > 0.1);
        const double f = frequency(smp.s, n / 4, 3 * n / 4, CaptureStream::SampleRate);
        QVERIFY2(std::abs(f - freq) < freq * 0.02, qPrintable(QString::number(f)));
        // Every source delivers its sound within the stop's wait: nothing filled.
        Q_UNUSED(steady);
        QCOMPARE(rec.missingFrames(), 0);
        QVERIFY(!rec.writeFailed());
    }

    void writeFailureStopsAndTells()
    {
        // A child may write files of 2 s of sound at most: the answer fails there.
        pactl({QStringLiteral("set-default-source"), QStringLiteral("micfeed.monitor")});
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Answer2.wav"));
        const qint64 limitMs = 2000;
        const qint64 limit = 44 + CaptureStream::SampleRate * 2 * limitMs / 1000;
        QProcess child;
        child.start(QStringLiteral(VEMLO_TEST_BINARY_DIR "/tests/station/audio/audio_record_child"),
                    {file, QString::number(limit)});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(20000));
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(lines.size() == 3, qPrintable(lines.join('|')));
        QCOMPARE(lines[0], QStringLiteral("recording"));
        const QStringList failed = lines[1].split(' ');
        QCOMPARE(failed.value(0), QStringLiteral("failed"));
        const qint64 toldAt = failed.value(1).toLongLong();
        const qint64 savedMs = failed.value(2).toLongLong();
        QCOMPARE(failed.mid(3).join(' '), AnswerRecorder::reasonText(EFBIG));
        // Told within a second of the moment the file reached its limit.
        QVERIFY2(toldAt >= limitMs - 100 && toldAt < limitMs + 1000, qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("next started"));

        // The file holds exactly what was written, with a header that says so.
        QString why;
        const auto info = ReadWavInfo(file, &why);
        QVERIFY2(info, qPrintable(why));
        QCOMPARE(QFileInfo(file).size(), info->dataOffset + info->dataBytes);
        QVERIFY(QFileInfo(file).size() <= limit);
        QCOMPARE(info->lengthMs(), savedMs);
        QVERIFY2(savedMs >= limitMs - 50, qPrintable(QString::number(savedMs)));
        const Samples smp = readSamples(file);
        const size_t n = smp.s.size();
        const size_t tenth = size_t(CaptureStream::SampleRate / 10);
        QVERIFY2(rms(smp.s, n - tenth, n) > 0.05, "the saved part ends in silence");
    }

    void folderRemovedStopsAndTells()
    {
        pactl({QStringLiteral("set-default-source"), QStringLiteral("micfeed.monitor")});
        QTemporaryDir outer;
        const QString folder = outer.filePath(QStringLiteral("11А"));
        QVERIFY(QDir().mkpath(folder));
        AnswerRecorder rec(capture);
        QSignalSpy failed(&rec, &AnswerRecorder::writeFailedAt);
        rec.StartAnswerRecording(folder + QStringLiteral("/Answer3.wav"));
        QTest::qWait(1000);
        QElapsedTimer sinceGone;
        QVERIFY(QDir(folder).removeRecursively());
        sinceGone.start();
        QVERIFY(failed.wait(3000));
        QVERIFY2(sinceGone.elapsed() < 1000, qPrintable(QString::number(sinceGone.elapsed())));
        QCOMPARE(failed.first().at(1).toString(), AnswerRecorder::reasonText(ENOENT));
        QCOMPARE(failed.first().at(2).toLongLong(), 0); // nothing of it is left
        QVERIFY(!rec.isRecording());
        QVERIFY(rec.writeFailed());
    }

    void meterRunsBesideRecording()
    {
        pactl({QStringLiteral("set-default-source"), QStringLiteral("micfeed.monitor")});
        bool errorSetSound = false;
        LevelMeter meter(*sound, capture, errorSetSound);
        QSignalSpy spy(&meter, &LevelMeter::levelChanged);
        meter.VisualSoundMicLevel();
        QVERIFY(!errorSetSound);
        QVERIFY(meter.isRunning());
        QVERIFY(spy.wait(5000));

        QTemporaryDir dir;
        AnswerRecorder rec(capture);
        rec.StartAnswerRecording(dir.filePath(QStringLiteral("a.wav")));
        spy.clear();
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 4, 5000);
        rec.StopAnswerRecording();
        // The feed is a sine at half scale: peak 64 of 128.
        QVERIFY2(meter.level() >= 40 && meter.level() <= 60, qPrintable(QString::number(meter.level())));

        spy.clear();
        meter.StopMicLevel();
        QVERIFY(meter.FCanStop);
        QVERIFY(!meter.isRunning());
        // A buffer already on its way is still measured, but none follows.
        QTest::qWait(400);
        QVERIFY2(spy.count() <= 1, qPrintable(QString::number(spy.count())));
        spy.clear();
        QTest::qWait(400);
        QCOMPARE(spy.count(), 0);
        meter.StopMicLevel(); // twice is harmless
    }

    void mixerProbe_data()
    {
        QTest::addColumn<bool>("withOutput");
        QTest::addColumn<bool>("outputHasVolume");
        QTest::addColumn<bool>("errorSetSound");
        QTest::newRow("output with a volume control") << true << true << false;
        QTest::newRow("output without a volume control") << true << false << true;
        QTest::newRow("no output at all") << false << false << true;
    }
    void mixerProbe()
    {
        QFETCH(bool, withOutput);
        QFETCH(bool, outputHasVolume);
        QFETCH(bool, errorSetSound);
        FakeSoundSystem fake;
        FakeSoundSystem::Dev in;
        in.dev = {QStringLiteral("microphone"), QStringLiteral("Microphone")};
        fake.inputs.append(in);
        fake.defaultInput = in.dev.id;
        if (withOutput) {
            FakeSoundSystem::Dev out;
            out.dev = {QStringLiteral("speakers"), QStringLiteral("Speakers")};
            if (!outputHasVolume)
                out.volume.reset();
            fake.outputs.append(out);
            fake.defaultOutput = out.dev.id;
        }
        bool flag = false;
        LevelMeter meter(fake, capture, flag);
        meter.VisualSoundMicLevel();
        QCOMPARE(flag, errorSetSound);
        // The meter itself runs either way.
        QVERIFY(meter.isRunning());
        meter.StopMicLevel();
    }

    void killedWhileRecordingKeepsValidFile()
    {
        pactl({QStringLiteral("set-default-source"), QStringLiteral("micfeed.monitor")});
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Answer2.wav"));
        QProcess child;
        child.start(QStringLiteral(VEMLO_TEST_BINARY_DIR "/tests/station/audio/audio_record_child"), {file});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(15000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("recording"));
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(3500);
        const qint64 killedAt = wall.elapsed();
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(5000));

        QString why;
        const auto info = ReadWavInfo(file, &why);
        QVERIFY2(info, qPrintable(why));
        QCOMPARE(QFileInfo(file).size(), info->dataOffset + info->dataBytes);
        QVERIFY2(info->lengthMs() >= killedAt - 1000 && info->lengthMs() <= killedAt + 200,
                 qPrintable(QStringLiteral("%1 ms kept of %2").arg(info->lengthMs()).arg(killedAt)));
        const Samples smp = readSamples(file);
        QVERIFY(rms(smp.s, smp.s.size() / 2, smp.s.size()) > 0.1);
    }
};

VEMLO_SOUND_TEST_MAIN(TestRecorder)
#include "tst_recorder.moc"
