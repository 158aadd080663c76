// The reading check's Russian lines and marked text, and the background job
// that runs it (with a stand-in recogniser).
#include "AnalysisTestUtil.h"
#include "ReadingCheckJob.h"
#include "ReadingSummary.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

using namespace vemlo::reading;

namespace {

// Words heard as listed, 0.5 s apart, with `gapMs` of silence after word `gapAfter`.
ReadingReport report(const QString &text, const QList<bool> &heard, int wordMs = 500,
                     int gapAfter = -1, int gapMs = 0)
{
    const QList<TextWord> words = splitReadingText(text);
    Alignment a;
    a.status = Alignment::Status::Ok;
    a.words.resize(words.size());
    int t = 0;
    for (int i = 0; i < words.size(); ++i) {
        a.words[i].heard = heard.value(i, true);
        if (a.words[i].heard) {
            a.words[i].startMs = t;
            a.words[i].endMs = t + wordMs - 50;
        }
        t += wordMs;
        if (i == gapAfter)
            t += gapMs;
    }
    return buildReadingReport(words, a, t);
}

QString words(int n)
{
    QStringList w;
    for (int i = 0; i < n; ++i)
        w << QStringLiteral("word");
    return w.join(' ') + '.';
}

ReadingReport withVoiced(ReadingReport r, qint64 voicedMs)
{
    r.voicedMs = voicedMs;
    return r;
}

// Reports every tenth of the audio, waits for cancel if told to; hears every
// word, or none.
class FakeAligner : public WordAligner {
public:
    explicit FakeAligner(bool hang, bool hears = true) : m_hang(hang), m_hears(hears) {}
    bool isAvailable(QString *) const override { return true; }
    Alignment align(const QStringList &words, const QVector<qint16> &, const std::atomic_bool *cancel,
                    const Progress &progress) override
    {
        for (int i = 1; i <= 10; ++i) {
            if (progress)
                progress(i / 10.0);
        }
        while (m_hang && !(cancel && *cancel))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Alignment a;
        if (cancel && *cancel) {
            a.status = Alignment::Status::Cancelled;
            return a;
        }
        a.status = Alignment::Status::Ok;
        a.words.resize(words.size());
        for (int i = 0; i < words.size(); ++i)
            a.words[i] =
                m_hears ? WordTiming{true, true, i * 400, i * 400 + 300} : WordTiming{true, false, -1, -1};
        return a;
    }

private:
    bool m_hang;
    bool m_hears;
};


} // namespace

class TestReadingSummary : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void missedAndMarked();
    void nothingHeard_data();
    void nothingHeard();
    void jobFinishes();
    void jobCancelled();
    void jobDestroyedWhileRunning();
    void jobReportsUnreadableFile();
};

void TestReadingSummary::lines_data()
{
    QTest::addColumn<ReadingReport>("report");
    QTest::addColumn<QStringList>("expected");
    // 21 words, one not heard, 0.5 s each: 20 words in 10.45 s = 115 wpm;
    // 12 words at 0.8 s with a 3.13 s gap: 57 wpm; 30 words at 0.3 s: 201 wpm.
    QList<bool> oneMissed(21, true);
    oneMissed[3] = false;
    QTest::newRow("in band, no pauses")
        << report(words(21), oneMissed)
        << QStringList{"Чтение вслух: услышано 20 из 21 слова (95 %)",
                       "Темп чтения: 115 слов в минуту — в норме (норма 100–160)",
                       "Пауз дольше 2 с нет"};
    QTest::newRow("slow, one pause")
        << report(words(12), {}, 800, 5, 3130)
        << QStringList{"Чтение вслух: услышано 12 из 12 слов (100 %)",
                       "Темп чтения: 57 слов в минуту — медленно (норма 100–160)",
                       "Паузы дольше 2 с: 1 (самая длинная 3,2 с)"};
    QTest::newRow("fast")
        << report(words(30), {}, 300)
        << QStringList{"Чтение вслух: услышано 30 из 30 слов (100 %)",
                       "Темп чтения: 201 слово в минуту — быстро (норма 100–160)",
                       "Пауз дольше 2 с нет"};
    // Nothing heard: no pace and no pauses, but whether there was speech.
    QTest::newRow("nothing heard, no speech in the recording")
        << withVoiced(report(words(2), {false, false}), 0) << QStringList{"Чтение вслух: речь не слышна"};
    QTest::newRow("nothing heard, sound in the recording")
        << withVoiced(report(words(21), QList<bool>(21, false)), 5000)
        << QStringList{"Чтение вслух: текст не распознан (услышано 0 из 21 слова)"};
    QTest::newRow("nothing heard, recording not measured")
        << report(words(2), {false, false})
        << QStringList{"Чтение вслух: текст не распознан (услышано 0 из 2 слов)"};
    // one word heard has no pauses around it to tell of
    QTest::newRow("one word heard") << withVoiced(report(words(3), {false, true, false}), 600)
                                    << QStringList{"Чтение вслух: услышано 1 из 3 слов (33 %)",
                                                   "Темп чтения: не определён (норма 100–160 слов в минуту)"};
    ReadingReport unavailable;
    unavailable.status = ReadingReport::Status::Unavailable;
    QTest::newRow("unavailable") << unavailable
                                 << QStringList{"Проверка чтения недоступна: не установлена модель "
                                                "распознавания речи (пакет pocketsphinx-en-us)."};
    ReadingReport failed;
    failed.status = ReadingReport::Status::Failed;
    QTest::newRow("failed") << failed
                            << QStringList{"Проверка чтения недоступна: не удалось разобрать запись ответа 1."};
}

void TestReadingSummary::lines()
{
    QFETCH(ReadingReport, report);
    QFETCH(QStringList, expected);
    QCOMPARE(readingSummaryLinesRu(report), expected);
}

void TestReadingSummary::missedAndMarked()
{
    const QString text = QStringLiteral("Bees & <wasps> make honey, don't they?");
    const ReadingReport r = report(text, {true, false, true, false, true, true});
    QCOMPARE(missedWordsRu(r), QStringLiteral("wasps, honey"));
    QCOMPARE(missedWordsRu(r, 1), QStringLiteral("wasps, …"));
    QCOMPARE(markedTextHtml(text, r),
             QStringLiteral("Bees &amp; &lt;<u><span style=\"color:#a00000\">wasps</span></u>&gt; make "
                            "<u><span style=\"color:#a00000\">honey</span></u>, don't they?"));
    QCOMPARE(missedWordsRu(report(text, {})), QString());
}

// A recording without speech and one with sound that is not the text: the
// check hears none of the words in either, and tells them apart.
void TestReadingSummary::nothingHeard_data()
{
    QTest::addColumn<QByteArray>("samples");
    QTest::addColumn<bool>("speechHeard");
    QTest::addColumn<QString>("line");
    const std::vector<qint16> tone = analysistest::Signal().tone(3, -20).s;
    QTest::newRow("silence") << QByteArray(44100 * 2 * 3, '\0') << false
                             << QStringLiteral("Чтение вслух: речь не слышна");
    QTest::newRow("a tone") << QByteArray(reinterpret_cast<const char *>(tone.data()),
                                          qsizetype(tone.size() * 2))
                            << true
                            << QStringLiteral("Чтение вслух: текст не распознан (услышано 0 из 3 слов)");
}

void TestReadingSummary::nothingHeard()
{
    QFETCH(QByteArray, samples);
    QFETCH(bool, speechHeard);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("Answer1.wav"));
    QVERIFY(analysistest::writeWav(wav, samples));
    FakeAligner deaf(false, false);
    const ReadingReport r = analyseReadingFile(QStringLiteral("Honey is sweet."), wav, deaf);
    QVERIFY(r.ok());
    QCOMPARE(r.heardCount, 0);
    QCOMPARE(r.noSpeech(), !speechHeard);
    QCOMPARE(readingReportToJson(r).value(QStringLiteral("speechHeard")).toBool(!speechHeard), speechHeard);
    QCOMPARE(readingSummaryLinesRu(r), QStringList{line});
    // the summary's block lists no "words not heard": it would be the whole text
    const SummarySection section = readingSummarySection(r);
    QCOMPARE(section.textLines, QStringList{line});
}

void TestReadingSummary::jobFinishes()
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("a.wav"));
    QVERIFY(analysistest::writeWav(wav, QByteArray(44100 * 2, '\0'))); // 1 s of silence
    ReadingCheckJob job([] { return std::make_unique<FakeAligner>(false); });
    QSignalSpy progress(&job, &ReadingCheckJob::progress);
    QSignalSpy finished(&job, &ReadingCheckJob::finished);
    QVERIFY(job.start(QStringLiteral("Honey is sweet."), wav));
    QVERIFY(finished.wait(10000));
    const auto r = finished.first().first().value<ReadingReport>();
    QVERIFY(r.ok());
    QCOMPARE(r.heardCount, 3);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().first().toInt(), 100);
    for (int i = 1; i < progress.size(); ++i)
        QVERIFY(progress[i].first().toInt() > progress[i - 1].first().toInt());
    QVERIFY(!job.isRunning());
    // It can run again.
    QVERIFY(job.start(QStringLiteral("Honey."), wav));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.last().first().value<ReadingReport>().heardCount, 1);
}

void TestReadingSummary::jobCancelled()
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("a.wav"));
    QVERIFY(analysistest::writeWav(wav, QByteArray(44100 * 2, '\0'))); // 1 s of silence
    ReadingCheckJob job([] { return std::make_unique<FakeAligner>(true); });
    QSignalSpy finished(&job, &ReadingCheckJob::finished);
    QVERIFY(job.start(QStringLiteral("Honey is sweet."), wav));
    QVERIFY(job.isRunning());
    QVERIFY(!job.start(QStringLiteral("Again."), wav)); // one at a time
    job.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!job.isRunning(), 10000);
    QTest::qWait(50);
    QCOMPARE(finished.size(), 0);
}

void TestReadingSummary::jobDestroyedWhileRunning()
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("a.wav"));
    QVERIFY(analysistest::writeWav(wav, QByteArray(44100 * 2, '\0'))); // 1 s of silence
    int finished = 0;
    {
        auto *job = new ReadingCheckJob([] { return std::make_unique<FakeAligner>(true); });
        connect(job, &ReadingCheckJob::finished, this, [&] { ++finished; });
        QVERIFY(job->start(QStringLiteral("Honey is sweet."), wav));
        delete job; // leaving the page: cancels and waits
    }
    QTest::qWait(50);
    QCOMPARE(finished, 0);
}

void TestReadingSummary::jobReportsUnreadableFile()
{
    ReadingCheckJob job([] { return std::make_unique<FakeAligner>(false); });
    QSignalSpy finished(&job, &ReadingCheckJob::finished);
    QVERIFY(job.start(QStringLiteral("Honey is sweet."), QStringLiteral("/nonexistent/Answer1.wav")));
    QVERIFY(finished.wait(10000));
    const auto r = finished.first().first().value<ReadingReport>();
    QCOMPARE(r.status, ReadingReport::Status::Failed);
    QVERIFY(r.message.contains(QLatin1String("/nonexistent/Answer1.wav")));
}

QTEST_GUILESS_MAIN(TestReadingSummary)
#include "tst_reading_summary.moc"
