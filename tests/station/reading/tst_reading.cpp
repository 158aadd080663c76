// The reading check: text splitting and matching, the report's figures, the
// audio reader, model discovery, and the recogniser on synthetic speech of
// the sample variants' reading texts.
#include "ReadingAnalysis.h"
#include "ReadingText.h"
#include "SpeechAudio.h"
#include "SphinxAligner.h"
#include "SpeechFixture.h"

#include <QDataStream>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <numbers>

using namespace vemlo::reading;

namespace {

QByteArray wavBytes(quint16 tag, quint16 channels, quint32 rate, quint16 bits,
                    const QByteArray &data, quint32 claimedDataSize)
{
    QByteArray h;
    QDataStream s(&h, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("RIFF", 4);
    s << quint32(36 + data.size());
    s.writeRawData("WAVE", 4);
    s.writeRawData("fmt ", 4);
    s << quint32(16) << tag << channels << rate << quint32(rate * channels * bits / 8)
      << quint16(channels * bits / 8) << bits;
    s.writeRawData("data", 4);
    s << claimedDataSize;
    return h + data;
}

QVector<qint16> sine(double hz, int rate, double seconds, double amplitude)
{
    QVector<qint16> v(int(rate * seconds));
    for (int i = 0; i < v.size(); ++i)
        v[i] = qint16(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return v;
}

double rms(const QVector<qint16> &v, int from, int to)
{
    double acc = 0;
    for (int i = from; i < to; ++i)
        acc += double(v[i]) * v[i];
    return std::sqrt(acc / std::max(1, to - from));
}

double sentenceShare(const ReadingReport &r, int sentence)
{
    int n = 0, heard = 0;
    for (const ReadingWord &w : r.words)
        if (w.sentence == sentence && w.known) {
            ++n;
            heard += w.heard ? 1 : 0;
        }
    return n ? double(heard) / n : 0.0;
}

} // namespace

class TestReading : public QObject
{
    Q_OBJECT
private slots:
    void splitText_data();
    void splitText();
    void spelling_data();
    void spelling();
    void match_data();
    void match();
    void reportFigures();
    void resampleKeepsBandAndLength();
    void readFiles_data();
    void readFiles();
    void modelDiscovery();
    void noModelIsUnavailable();
    void speech_data();
    void speech();
    void cancelStopsEarly();

private:
    QTemporaryDir m_dir;
};

void TestReading::splitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("spoken");
    QTest::addColumn<QList<int>>("sentences");
    QTest::newRow("punctuation and case")
        << "Why do we yawn? For a long time, people believed it." << QStringList{"why", "do", "we", "yawn", "for", "a", "long", "time", "people", "believed", "it"}
        << QList<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("apostrophes kept inside words")
        << QString::fromUtf8("Don\u2019t touch the dog's bowl.") << QStringList{"don't", "touch", "the", "dog's", "bowl"}
        << QList<int>{0, 0, 0, 0, 0};
    QTest::newRow("hyphens split, digits kept")
        << "A well-known fact... 3000 years!" << QStringList{"a", "well", "known", "fact", "3000", "years"}
        << QList<int>{0, 0, 0, 0, 1, 1};
    QTest::newRow("colon and dash do not end sentences")
        << "It was medicine: it was put on wounds - to keep them clean." << QStringList{"it", "was", "medicine", "it", "was", "put", "on", "wounds", "to", "keep", "them", "clean"}
        << QList<int>(12, 0);
    QTest::newRow("empty") << "  .. ?" << QStringList{} << QList<int>{};
}

void TestReading::splitText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, spoken);
    QFETCH(QList<int>, sentences);
    const QList<TextWord> words = splitReadingText(text);
    QStringList gotSpoken;
    QList<int> gotSentences;
    for (const TextWord &w : words) {
        gotSpoken << w.spoken;
        gotSentences << w.sentence;
        QCOMPARE(text.mid(w.offset, w.display.size()), w.display); // offsets point into the text
    }
    QCOMPARE(gotSpoken, spoken);
    QCOMPARE(gotSentences, sentences);
}

void TestReading::spelling_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("variant");
    QTest::newRow("colour") << "colour" << "color";
    QTest::newRow("recognise") << "recognise" << "recognize";
    QTest::newRow("crystallisation") << "crystallisation" << "crystallization";
    QTest::newRow("travelled") << "travelled" << "traveled";
    QTest::newRow("centre") << "centre" << "center";
    QTest::newRow("moulds") << "moulds" << "molds";
    QTest::newRow("archaeologists") << "archaeologists" << "archeologists";
}

void TestReading::spelling()
{
    QFETCH(QString, word);
    QFETCH(QString, variant);
    const QStringList v = spellingVariants(word);
    QCOMPARE(v.first(), word);
    QVERIFY2(v.contains(variant), qPrintable(v.join(',')));
    // Words that only look alike stay as they are.
    QCOMPARE(spellingVariants(QStringLiteral("would")), QStringList{"would"});
}

void TestReading::match_data()
{
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("recognised");
    QTest::addColumn<QList<int>>("match");
    const QStringList text{"honey", "is", "sweet", "and", "honey", "is", "old"};
    QTest::newRow("all, in order") << text << text << QList<int>{0, 1, 2, 3, 4, 5, 6};
    QTest::newRow("a stretch left out") << text << QStringList{"honey", "is", "old"}
                                        << QList<int>{0, 1, -1, -1, -1, -1, 2};
    QTest::newRow("repeat and stray word") << text << QStringList{"honey", "is", "is", "sweet", "bees", "and", "honey", "is", "old"}
                                           << QList<int>{0, 1, 3, 5, 6, 7, 8};
    QTest::newRow("nothing recognised") << text << QStringList{} << QList<int>(7, -1);
}

void TestReading::match()
{
    QFETCH(QStringList, expected);
    QFETCH(QStringList, recognised);
    QFETCH(QList<int>, match);
    const QVector<int> got = matchInOrder(expected, recognised);
    QCOMPARE(QList<int>(got.begin(), got.end()), match);
}

void TestReading::reportFigures()
{
    // Ten words; word 3 not heard, word 9 not checked; a 2.5 s silence after
    // word 4 and a 1.9 s one after word 6.
    QString text;
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("w%1 ").arg(i);
    const QList<TextWord> words = splitReadingText(text);
    Alignment a;
    a.status = Alignment::Status::Ok;
    a.words.resize(10);
    int t = 1000;
    for (int i = 0; i < 10; ++i) {
        WordTiming &w = a.words[i];
        w.known = i != 9;
        if (i == 3 || i == 9)
            continue;
        w.heard = true;
        w.startMs = t;
        w.endMs = t + 400;
        t += 500;
        if (i == 4)
            t += 2500 - 100;
        if (i == 6)
            t += 1900 - 100;
    }
    const ReadingReport r = buildReadingReport(words, a, 20000);
    QVERIFY(r.ok());
    QCOMPARE(r.knownCount, 9);
    QCOMPARE(r.heardCount, 8);
    QCOMPARE(r.heardShare, 8.0 / 9.0);
    QCOMPARE(r.pauses.size(), 1);
    QCOMPARE(r.pauses[0].afterWord, 4);
    QCOMPARE(r.pauses[0].beforeWord, 5);
    QCOMPARE(r.pauses[0].lengthMs(), 2500);
    QCOMPARE(r.readingMs, a.words[8].endMs - a.words[0].startMs);
    QCOMPARE(r.wordsPerMinute, 8 * 60000.0 / r.readingMs);
    QCOMPARE(r.pace, ReadingReport::Pace::Slow); // 8 words in 8.1 s

    // Too little reading for a pace.
    Alignment few = a;
    for (int i = 2; i < 10; ++i)
        few.words[i].heard = false;
    QCOMPARE(buildReadingReport(words, few, 20000).pace, ReadingReport::Pace::Unknown);
    QCOMPARE(buildReadingReport(words, few, 20000).wordsPerMinute, -1.0);

    // A failed alignment keeps the words, with nothing heard, and says why.
    Alignment failed;
    failed.status = Alignment::Status::Unavailable;
    failed.message = QStringLiteral("no model");
    const ReadingReport u = buildReadingReport(words, failed, 0);
    QCOMPARE(u.status, ReadingReport::Status::Unavailable);
    QCOMPARE(u.words.size(), 10);
    QCOMPARE(u.heardCount, 0);
    QCOMPARE(readingReportToJson(u).value("status").toString(), QStringLiteral("unavailable"));
    QCOMPARE(readingReportToJson(u).value("message").toString(), QStringLiteral("no model"));

    const QJsonObject j = readingReportToJson(r);
    QCOMPARE(j.value("heardCount").toInt(), 8);
    QCOMPARE(j.value("checkedCount").toInt(), 9);
    QCOMPARE(j.value("pauses").toArray().size(), 1);
    QCOMPARE(j.value("words").toArray().size(), 10);
    QCOMPARE(j.value("words").toArray().at(3).toObject().value("heard").toBool(), false);
    QCOMPARE(j.value("words").toArray().at(9).toObject().value("checked").toBool(), false);
}

void TestReading::resampleKeepsBandAndLength()
{
    const QVector<qint16> in = sine(1000, 44100, 1.0, 10000);
    const QVector<qint16> out = resampleMono(in, 44100, 16000);
    QCOMPARE(out.size(), 16000);
    // Away from the edges the tone keeps its level and its frequency.
    QVERIFY(std::abs(rms(out, 200, 15800) - rms(in, 500, 43600)) < 0.02 * rms(in, 500, 43600));
    int crossings = 0;
    for (int i = 201; i < 15800; ++i)
        crossings += (out[i - 1] < 0) != (out[i] < 0) ? 1 : 0;
    QVERIFY2(std::abs(crossings - 2 * 1000 * 15599 / 16000) <= 4, qPrintable(QString::number(crossings)));
    // A tone above the new Nyquist frequency is filtered out, not folded back.
    const QVector<qint16> high = resampleMono(sine(10000, 44100, 1.0, 10000), 44100, 16000);
    QVERIFY(rms(high, 200, 15800) < 0.05 * 10000 / std::sqrt(2.0));
}

void TestReading::readFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("samples16k");
    QByteArray pcm(44100 * 2, '\0'); // one second at 44100 Hz
    QTest::newRow("missing file") << QByteArray() << false << 0;
    QTest::newRow("not a WAV file") << QByteArray("hello, this is text") << false << 0;
    QTest::newRow("8-bit") << wavBytes(1, 1, 8000, 8, QByteArray(8000, '\x80'), 8000) << false << 0;
    QTest::newRow("float") << wavBytes(3, 1, 44100, 32, QByteArray(1000, '\0'), 1000) << false << 0;
    QTest::newRow("mono 44100") << wavBytes(1, 1, 44100, 16, pcm, pcm.size()) << true << 16000;
    QTest::newRow("cut short after a crash") << wavBytes(1, 1, 44100, 16, pcm, 10 * pcm.size()) << true << 16000;
    QTest::newRow("stereo 16000") << wavBytes(1, 2, 16000, 16, QByteArray(64000, '\0'), 64000) << true << 16000;
    QTest::newRow("no samples") << wavBytes(1, 1, 44100, 16, QByteArray(), 0) << true << 0;
    QTest::newRow("data size not written yet") << wavBytes(1, 1, 44100, 16, pcm, 0) << true << 16000;
    {
        // an empty chunk between the format and the data
        const QByteArray plain = wavBytes(1, 1, 44100, 16, pcm, pcm.size());
        const QByteArray withList = plain.left(36) + QByteArray("LIST\0\0\0\0", 8) + plain.mid(36);
        QTest::newRow("empty chunk before the data") << withList << true << 16000;
    }
}

void TestReading::readFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(int, samples16k);
    const QString path = m_dir.filePath(QStringLiteral("read-%1.wav").arg(QTest::currentDataTag()));
    if (!bytes.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QVector<qint16> samples;
    QString error;
    QCOMPARE(readWavAsMono(path, kModelSampleRate, &samples, &error), ok);
    if (ok)
        QCOMPARE(samples.size(), samples16k);
    else
        QVERIFY(error.contains(path)); // the message names the file
}

void TestReading::modelDiscovery()
{
    // A model folder under some versioned path is found by searching.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("v9/en-us/en-us")));
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("v9/fr-fr/fr-fr")));
    for (const char *f : {"mdef", "means", "variances", "transition_matrices", "sendump", "feat.params"}) {
        QFile(root.filePath(QStringLiteral("v9/en-us/en-us/") + f)).open(QIODevice::WriteOnly);
        QFile(root.filePath(QStringLiteral("v9/fr-fr/fr-fr/") + f)).open(QIODevice::WriteOnly);
    }
    QFile(root.filePath(QStringLiteral("v9/en-us/cmudict-en-us.dict"))).open(QIODevice::WriteOnly);
    QFile(root.filePath(QStringLiteral("v9/fr-fr/fr.dict"))).open(QIODevice::WriteOnly);
    const SphinxModel m = findSphinxModel(root.path());
    QCOMPARE(m.acousticModel, root.filePath(QStringLiteral("v9/en-us/en-us")));
    QCOMPARE(m.dictionary, root.filePath(QStringLiteral("v9/en-us/cmudict-en-us.dict")));
    // Without a dictionary there is no usable model.
    QVERIFY(QFile::remove(root.filePath(QStringLiteral("v9/en-us/cmudict-en-us.dict"))));
    QCOMPARE(findSphinxModel(root.path()).acousticModel, root.filePath(QStringLiteral("v9/fr-fr/fr-fr")));
    QVERIFY(QFile::remove(root.filePath(QStringLiteral("v9/fr-fr/fr.dict"))));
    QVERIFY(!findSphinxModel(root.path()).isValid());
    QVERIFY(!findSphinxModel(root.filePath(QStringLiteral("missing"))).isValid());
}

void TestReading::noModelIsUnavailable()
{
    QTemporaryDir empty;
    qputenv("VEMLO_SPHINX_MODELDIR", QFile::encodeName(empty.path()));
    SphinxAligner aligner;
    qunsetenv("VEMLO_SPHINX_MODELDIR");
    QString why;
    QVERIFY(!aligner.isAvailable(&why));
    QVERIFY(why.contains(QLatin1String("pocketsphinx-en-us")));
    const ReadingReport r = analyseReadingFile(QStringLiteral("Honey is sweet."),
                                               m_dir.filePath(QStringLiteral("none.wav")), aligner);
    QCOMPARE(r.status, ReadingReport::Status::Unavailable);
    QCOMPARE(r.words.size(), 3);
}

void TestReading::speech_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("kind");
    // Measured shares of words heard: whole v0 97.2 %, whole v1 93.4 %,
    // sentence left out 92.3 % (none of its words), with pause and trailing
    // silence 95.1 %, cut off after 30 s 47.2 %, silence and tone 0 %.
    QTest::newRow("v0 whole text") << 0 << "whole";
    QTest::newRow("v1 whole text") << 1 << "whole";
    QTest::newRow("v0 third sentence left out") << 0 << "skip";
    QTest::newRow("v0 with a pause, then silence") << 0 << "longer";
    QTest::newRow("v0 cut off after 30 s") << 0 << "shorter";
    QTest::newRow("silence") << 0 << "silence";
    QTest::newRow("440 Hz tone") << 0 << "tone";
}

void TestReading::speech()
{
    QFETCH(int, variant);
    QFETCH(QString, kind);
    if (!findSphinxModel().isValid())
        QSKIP("no speech model installed");
    if (!speechfixture::toolsPresent())
        QSKIP("espeak-ng or sox missing");
    const QString text = speechfixture::sampleReadingText(variant);
    QVERIFY(!text.isEmpty());
    const QStringList sentences = speechfixture::sentences(text);
    QVERIFY(sentences.size() > 6);
    QTemporaryDir work;
    const QString wav = work.filePath(QStringLiteral("answer.wav"));
    QString error;
    const int skipped = 2;
    const int pauseAfter = 4; // sentence followed by a 3 s pause
    if (kind == QLatin1String("whole")) {
        QVERIFY2(speechfixture::makeSpeech(QDir(work.path()), wav, {{text}}, &error), qPrintable(error));
    } else if (kind == QLatin1String("skip")) {
        QStringList rest = sentences;
        rest.removeAt(skipped);
        QVERIFY2(speechfixture::makeSpeech(QDir(work.path()), wav, {{rest.join(' ')}}, &error), qPrintable(error));
    } else if (kind == QLatin1String("longer")) {
        QVERIFY2(speechfixture::makeSpeech(QDir(work.path()), wav,
                                           {{sentences.mid(0, pauseAfter + 1).join(' ')},
                                            {QString(), 3.0},
                                            {sentences.mid(pauseAfter + 1).join(' ')},
                                            {QString(), 20.0}},
                                           &error),
                 qPrintable(error));
    } else if (kind == QLatin1String("shorter")) {
        const QString full = work.filePath(QStringLiteral("full.wav"));
        QVERIFY2(speechfixture::makeSpeech(QDir(work.path()), full, {{text}}, &error), qPrintable(error));
        QVERIFY2(speechfixture::sox({full, wav, QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("30")}, &error),
                 qPrintable(error));
    } else {
        QVERIFY2(speechfixture::makeSignal(wav, kind, 30.0, &error), qPrintable(error));
    }

    SphinxAligner aligner;
    const ReadingReport r = analyseReadingFile(text, wav, aligner);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QVERIFY(r.knownCount >= r.words.size() - 3); // the sample texts are nearly all in the dictionary
    qInfo("%s: heard %d of %d checked words (%.1f %%), %.0f words/min, %lld pauses",
          qPrintable(kind), r.heardCount, r.knownCount, r.heardShare * 100, r.wordsPerMinute,
          qlonglong(r.pauses.size()));
    for (const ReadingWord &w : r.words)
        if (w.heard) {
            QVERIFY(w.startMs >= 0 && w.startMs < w.endMs);
            QVERIFY(w.endMs <= r.recordingMs + 20);
        }

    if (kind == QLatin1String("whole")) {
        QVERIFY2(r.heardShare >= 0.85, qPrintable(QString::number(r.heardShare)));
        // espeak-ng speaks at 140 words a minute.
        QVERIFY2(r.wordsPerMinute > 120 && r.wordsPerMinute < 155, qPrintable(QString::number(r.wordsPerMinute)));
        QCOMPARE(r.pace, ReadingReport::Pace::InBand);
        QCOMPARE(r.pauses.size(), 0);
    } else if (kind == QLatin1String("skip")) {
        int heardInSkipped = 0;
        for (const ReadingWord &w : r.words)
            heardInSkipped += (w.sentence == skipped && w.heard) ? 1 : 0;
        QVERIFY2(heardInSkipped <= 1, qPrintable(QString::number(heardInSkipped))); // measured: none
        QVERIFY(sentenceShare(r, skipped - 1) >= 0.8);
        QVERIFY(sentenceShare(r, skipped + 1) >= 0.8);
        QVERIFY(r.heardShare >= 0.8);
    } else if (kind == QLatin1String("longer")) {
        QVERIFY2(r.heardShare >= 0.85, qPrintable(QString::number(r.heardShare)));
        QVERIFY(r.readingMs < r.recordingMs - 15000); // the trailing silence is not reading
        QCOMPARE(r.pauses.size(), 1);
        const ReadingPause &p = r.pauses.first();
        QCOMPARE(r.words[p.afterWord].sentence, pauseAfter);
        QCOMPARE(r.words[p.beforeWord].sentence, pauseAfter + 1);
        QVERIFY2(p.lengthMs() > 2500 && p.lengthMs() < 4500, qPrintable(QString::number(p.lengthMs())));
        QCOMPARE(r.pace, ReadingReport::Pace::InBand);
    } else if (kind == QLatin1String("shorter")) {
        // About half of the text fits into 30 s at 140 words a minute.
        QVERIFY2(r.heardShare > 0.35 && r.heardShare < 0.6, qPrintable(QString::number(r.heardShare)));
        int lastHeard = -1, heardBefore = 0;
        for (int i = 0; i < r.words.size(); ++i)
            if (r.words[i].heard) {
                lastHeard = i;
                ++heardBefore;
            }
        QVERIFY(r.words[lastHeard].sentence < sentences.size() - 2);
        QVERIFY(heardBefore >= 0.85 * (lastHeard + 1));
        QCOMPARE(r.pace, ReadingReport::Pace::InBand);
    } else {
        QVERIFY2(r.heardCount <= 3, qPrintable(QString::number(r.heardCount)));
        QCOMPARE(r.pauses.size(), 0);
    }
}

void TestReading::cancelStopsEarly()
{
    if (!findSphinxModel().isValid())
        QSKIP("no speech model installed");
    QVector<qint16> samples(kModelSampleRate * 60, 0);
    std::atomic_bool cancel{false};
    int calls = 0;
    SphinxAligner aligner;
    const ReadingReport r = analyseReading(QStringLiteral("Honey is the only food that never goes bad."),
                                           samples, aligner, &cancel, [&](double) {
                                               if (++calls == 3)
                                                   cancel = true;
                                           });
    QCOMPARE(r.status, ReadingReport::Status::Cancelled);
    QCOMPARE(calls, 3);
}

QTEST_GUILESS_MAIN(TestReading)
#include "tst_reading.moc"
