// Speaking time, pauses, clipping and the two verdicts on made-up sound, the
// live tracker against the file analysis, and the WAV files it reads.
#include "AnalysisTestUtil.h"
#include "PcmWavReader.h"
#include "SpeechAnalysis.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace analysistest;
using Samples = std::vector<qint16>;
Q_DECLARE_METATYPE(Samples)

namespace {
QString describe(const speech::AnswerFigures &f)
{
    return QStringLiteral("length %1 voiced %2 spoken %3 pauses %4 longest %5 clipped %6 floor %7")
        .arg(f.lengthMs).arg(f.voicedMs).arg(f.spokenMs).arg(f.longPauses).arg(f.longestPauseMs)
        .arg(f.clippedShare).arg(f.noiseFloorDbfs);
}
} // namespace

class TestSpeech : public QObject
{
    Q_OBJECT
private slots:
    void figures_data()
    {
        QTest::addColumn<Samples>("sound");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("clipped");
        QTest::addColumn<int>("minSpokenMs");
        QTest::addColumn<int>("maxSpokenMs");
        QTest::addColumn<int>("pauses");
        QTest::addColumn<int>("minLongestMs");
        QTest::addColumn<int>("maxLongestMs");

        QTest::newRow("silence") << Signal().silence(10).s << true << false << 0 << 0 << 1 << 10000 << 10000;
        QTest::newRow("room noise") << Signal().noise(10, -60).s << true << false << 0 << 0 << 1 << 10000 << 10000;
        QTest::newRow("quiet tone") << Signal().tone(10, -60).s << true << false << 0 << 0 << 1 << 10000 << 10000;
        QTest::newRow("tone") << Signal().tone(10, -20).s << false << false << 10000 << 10000 << 0 << 0 << 0;
        // A steady sound far above room noise is sound, not a noise floor.
        QTest::newRow("steady loud hum") << Signal().tone(10, -9).s << false << false << 10000 << 10000 << 0 << 0 << 0;
        QTest::newRow("speech with two pauses")
            << Signal().noise(4, -65).speech(8, -22, -65).noise(5, -65).speech(6, -22, -65).s
            << false << false << 12500 << 14200 << 2 << 5000 << 5400;
        QTest::newRow("speech, pause just under 3 s")
            << Signal().speech(5, -22, -65).noise(2.8, -65).speech(5, -22, -65).s
            << false << false << 9000 << 10100 << 0 << 2800 << 3000;
        QTest::newRow("1.5 s of speech in 10 s")
            << Signal().noise(4, -65).speech(1.5, -22, -65).noise(4.5, -65).s
            << true << false << 800 << 1600 << 2 << 4000 << 4700;
        QTest::newRow("speech in a noisy room")
            << Signal().noise(3, -42).speech(8, -18, -42).noise(3, -42).s
            << false << false << 6000 << 8200 << 0 << 3000 << 3400;
        QTest::newRow("clipped tone") << Signal().tone(10, 3).s << false << true << 10000 << 10000 << 0 << 0 << 0;
        // 200 frames: one click is 0.5 %, still below the verdict; two are 1 %.
        QTest::newRow("one click") << Signal().tone(10, -20).clicks(1).s << false << false << 10000 << 10000 << 0 << 0 << 0;
        QTest::newRow("two clicks") << Signal().tone(10, -20).clicks(2).s << false << true << 10000 << 10000 << 0 << 0 << 0;
    }
    // The file analysis and the live tracker, fed in uneven blocks, agree.
    void figures()
    {
        QFETCH(Samples, sound);
        QFETCH(bool, silent);
        QFETCH(bool, clipped);
        QFETCH(int, minSpokenMs);
        QFETCH(int, maxSpokenMs);
        QFETCH(int, pauses);
        QFETCH(int, minLongestMs);
        QFETCH(int, maxLongestMs);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Answer1.wav"));
        QVERIFY(writeWav(path, sound));
        QString error;
        const auto f = speech::AnalyseWavFile(path, &error);
        QVERIFY2(f, qPrintable(error));
        const QString d = describe(*f);
        QCOMPARE(f->lengthMs, qint64(sound.size()) * 1000 / Rate);
        QVERIFY2(f->silent == silent, qPrintable(d));
        QVERIFY2(f->clipped == clipped, qPrintable(d));
        QVERIFY2(f->spokenMs >= minSpokenMs && f->spokenMs <= maxSpokenMs, qPrintable(d));
        QVERIFY2(f->voicedMs <= f->spokenMs, qPrintable(d));
        QVERIFY2(f->longPauses == pauses, qPrintable(d));
        QVERIFY2(f->longestPauseMs >= minLongestMs && f->longestPauseMs <= maxLongestMs, qPrintable(d));
        QVERIFY(!f->noiseFloorMeasured);

        speech::SpeechTracker live(Rate);
        const qsizetype blocks[] = {1, 7, 4410, 2205, 1000, 12345};
        qsizetype at = 0;
        for (int i = 0; at < qsizetype(sound.size()); ++i) {
            const qsizetype n = std::min(blocks[i % 6], qsizetype(sound.size()) - at);
            live.feed(sound.data() + at, n);
            at += n;
        }
        const auto g = live.figures();
        QCOMPARE(describe(g), d);
        QCOMPARE(g.silent, f->silent);
        QCOMPARE(g.clipped, f->clipped);
    }

    // Sound before the answer sets the noise floor. An answer spoken without
    // a break has no quiet frames of its own to find the floor in.
    void noiseFloorFromCountdown()
    {
        const Samples before = Signal().noise(3, -60).s;
        Signal answer;
        for (int i = 0; i < 10; ++i)
            answer.tone(0.5, -30, 200).tone(0.5, -21, 250);
        speech::SpeechTracker offline(Rate), live(Rate);
        offline.feed(answer.s.data(), qsizetype(answer.s.size()));
        live.feedNoise(before.data(), qsizetype(before.size()));
        live.feed(answer.s.data(), qsizetype(answer.s.size()));
        const auto f = offline.figures(), g = live.figures();
        QVERIFY(!f.noiseFloorMeasured);
        QVERIFY(g.noiseFloorMeasured);
        QVERIFY2(std::abs(g.noiseFloorDbfs + 60) < 1.0, qPrintable(describe(g)));
        QCOMPARE(g.voicedMs, 10000);
        QVERIFY2(f.voicedMs < 6000, qPrintable(describe(f)));
        // reset() forgets both.
        live.reset();
        live.feed(answer.s.data(), qsizetype(answer.s.size()));
        QCOMPARE(describe(live.figures()), describe(f));
    }

    // Every duration is whole milliseconds of samples, so none exceeds the
    // length, whatever the rate and however the length falls between frames.
    void durationsWithinLength_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<Samples>("sound");
        QTest::addColumn<bool>("voiced"); // all voiced, else all quiet
        auto zeros = [](int rate, double seconds) { return Samples(size_t(seconds * rate), 0); };
        auto tone = [](int rate, double seconds) {
            Samples s(size_t(seconds * rate));
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = qint16(std::lround(3000 * std::sin(2 * M_PI * 440 * double(i) / rate)));
            return s;
        };
        // 1 190 611 samples: 539 frames and a last part of 2 116 samples
        QTest::newRow("silence of 26.998 s") << Rate << zeros(Rate, 26.998) << false;
        // 551-sample frames, 49.977 ms each
        QTest::newRow("silence of 26.998 s at 11 025 Hz") << 11025 << zeros(11025, 26.998) << false;
        QTest::newRow("tone of 26.998 s at 11 025 Hz") << 11025 << tone(11025, 26.998) << true;
        // a last part shorter than half a frame joins the frame before it
        QTest::newRow("silence of 10.01 s") << Rate << zeros(Rate, 10.01) << false;
        QTest::newRow("tone of 10.01 s") << Rate << tone(Rate, 10.01) << true;
    }
    void durationsWithinLength()
    {
        QFETCH(int, rate);
        QFETCH(Samples, sound);
        QFETCH(bool, voiced);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        QVERIFY(writeWav(
            path, QByteArray(reinterpret_cast<const char *>(sound.data()), qsizetype(sound.size() * 2)),
            rate));
        const auto f = speech::AnalyseWavFile(path);
        QVERIFY(f);
        const QString d = describe(*f);
        QCOMPARE(f->lengthMs, qint64(sound.size()) * 1000 / rate);
        QVERIFY2(f->voicedMs <= f->spokenMs && f->spokenMs <= f->lengthMs, qPrintable(d));
        QVERIFY2(f->longestPauseMs <= f->lengthMs, qPrintable(d));
        if (voiced) {
            QCOMPARE(f->voicedMs, f->lengthMs);
            QCOMPARE(f->longestPauseMs, 0);
        } else {
            // the whole recording is one pause, exactly as long as it
            QCOMPARE(f->longestPauseMs, f->lengthMs);
            QCOMPARE(f->longPauses, 1);
            QVERIFY(f->noSpeech());
        }
    }

    // The floor is the 10th percentile of the 50 ms frame levels, reported as
    // measured: a steady loud tone has its own level as the floor (and still
    // counts as sound); nothing to measure gives the scale's bottom.
    void noiseFloor_data()
    {
        QTest::addColumn<Samples>("sound");
        QTest::addColumn<double>("floorDbfs");
        QTest::addColumn<bool>("silent");
        QTest::newRow("room noise") << Signal().noise(10, -60).s << -60.0 << true;
        // Above the cap the floor is still told as measured; a steady sound
        // counts as voice only from the cap plus the margin (-25 dBFS) up.
        QTest::newRow("steady tone at -30 dBFS") << Signal().tone(10, -30).s << -30.0 << true;
        QTest::newRow("steady tone at -24 dBFS") << Signal().tone(10, -24).s << -24.0 << false;
        QTest::newRow("steady tone at -9 dBFS") << Signal().tone(10, -9).s << -9.0 << false;
        // the quiet tenth of the frames lies between the syllables and words
        QTest::newRow("speech over room noise")
            << Signal().noise(3, -65).speech(10, -22, -65).noise(3, -65).s << -65.0 << false;
        QTest::newRow("digital silence") << Signal().silence(5).s << speech::QuietestDbfs << true;
        QTest::newRow("nothing") << Samples() << speech::QuietestDbfs << true;
    }
    void noiseFloor()
    {
        QFETCH(Samples, sound);
        QFETCH(double, floorDbfs);
        QFETCH(bool, silent);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        QVERIFY(writeWav(path, sound));
        const auto f = speech::AnalyseWavFile(path);
        QVERIFY(f);
        QVERIFY2(std::abs(f->noiseFloorDbfs - floorDbfs) < 1.0, qPrintable(describe(*f)));
        QCOMPARE(f->silent, silent);
        QVERIFY(!f->noiseFloorMeasured);
    }

    void emptyAndShort()
    {
        speech::SpeechTracker t(Rate);
        auto f = t.figures();
        QVERIFY(f.silent);
        QCOMPARE(f.lengthMs, 0);
        const Samples tiny = Signal().tone(0.01, -20).s; // less than half a frame
        t.feed(tiny.data(), qsizetype(tiny.size()));
        f = t.figures();
        QVERIFY(f.silent);
        QCOMPARE(f.voicedMs, 0);
        t.feed(nullptr, 100); // harmless
        QCOMPARE(t.samplesFed(), qint64(tiny.size()));
        QCOMPARE(f.longestPauseMs, 0);
        QVERIFY(f.longestPauseMs <= f.lengthMs);

        // a WAV file of a header and an empty data block
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        QVERIFY(writeWav(path, QByteArray()));
        const auto e = speech::AnalyseWavFile(path);
        QVERIFY(e);
        QCOMPARE(describe(*e), describe(speech::SpeechTracker(Rate).figures()));
        QVERIFY(e->silent && e->noSpeech() && !e->clipped);
        QCOMPARE(e->peakDbfs, speech::QuietestDbfs);
    }

    void wavFiles_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("tag");
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<qint64>("lengthMs"); // -1: refused
        QTest::addColumn<bool>("silent");

        const Samples tone = Signal().tone(4, -20).s;
        const QByteArray mono(reinterpret_cast<const char *>(tone.data()), qsizetype(tone.size() * 2));
        QByteArray stereo, eightBit;
        for (qint16 v : tone) {
            stereo.append(reinterpret_cast<const char *>(&v), 2).append(reinterpret_cast<const char *>(&v), 2);
            eightBit.append(char(quint8((v >> 8) + 128)));
        }
        // Opposite channels cancel when mixed.
        QByteArray opposite;
        for (qint16 v : tone) {
            const qint16 w = qint16(-v);
            opposite.append(reinterpret_cast<const char *>(&v), 2).append(reinterpret_cast<const char *>(&w), 2);
        }
        QTest::newRow("16-bit mono") << mono << 1 << 16 << 1 << qint64(-1) << qint64(4000) << false;
        QTest::newRow("16-bit stereo") << stereo << 2 << 16 << 1 << qint64(-1) << qint64(4000) << false;
        QTest::newRow("stereo in opposite phase") << opposite << 2 << 16 << 1 << qint64(-1) << qint64(4000) << true;
        QTest::newRow("8-bit mono") << eightBit << 1 << 8 << 1 << qint64(-1) << qint64(4000) << false;
        QTest::newRow("cut off after a crash") << mono << 1 << 16 << 1 << qint64(mono.size() * 3) << qint64(4000) << false;
        QTest::newRow("header counts less") << mono << 1 << 16 << 1 << qint64(mono.size() / 2) << qint64(2000) << false;
        QTest::newRow("float samples") << mono << 1 << 32 << 3 << qint64(-1) << qint64(-1) << false;
        QTest::newRow("24-bit") << mono.left(mono.size() / 6 * 6) << 1 << 24 << 1 << qint64(-1) << qint64(-1) << false;
    }
    void wavFiles()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, channels);
        QFETCH(int, bits);
        QFETCH(int, tag);
        QFETCH(qint64, declared);
        QFETCH(qint64, lengthMs);
        QFETCH(bool, silent);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        QVERIFY(writeWav(path, data, Rate, channels, bits, quint16(tag), declared));
        QString error;
        const auto f = speech::AnalyseWavFile(path, &error);
        if (lengthMs < 0) {
            QVERIFY(!f);
            QVERIFY2(error.contains(QStringLiteral("только WAV-файлы PCM с 8 или 16 битами")),
                     qPrintable(error));
            QVERIFY2(error.contains(path), qPrintable(error));
            return;
        }
        QVERIFY2(f, qPrintable(error));
        QCOMPARE(f->lengthMs, lengthMs);
        QCOMPARE(f->silent, silent);
    }

    // Each reason in Russian, with the file it is about.
    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>(
            "bytes"); // written to the file; "<dir>" makes a folder; "<none>" nothing
        QTest::addColumn<QString>("message");
        QTest::newRow("text file") << QByteArray("hello, this is not sound") << "— не WAV-файл";
        QTest::newRow("empty file") << QByteArray() << "— не WAV-файл";
        QTest::newRow("no data block") << QByteArray("RIFF\x04\0\0\0WAVE", 12) << "нет звуковых данных";
        QTest::newRow("missing file")
            << QByteArray("<none>") << "Не удалось открыть «%1»: нет такого файла или папки";
        QTest::newRow("a folder") << QByteArray("<dir>") << "Не удалось открыть «%1»: это папка, а не файл";
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        if (bytes == "<dir>") {
            QVERIFY(QDir().mkpath(path));
        } else if (bytes != "<none>") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QString error;
        QVERIFY(!speech::AnalyseWavFile(path, &error));
        QVERIFY2(error.contains(message.contains(QLatin1String("%1")) ? message.arg(path) : message),
                 qPrintable(error));
        QVERIFY2(error.contains(path), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSpeech)
#include "tst_speech.moc"
