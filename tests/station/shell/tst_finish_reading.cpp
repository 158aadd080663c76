// The reading-aloud check on the finish page: it runs on answer 1 in the
// background from the end of that answer, shows its figures and the marked
// text, goes into the summary, says when it cannot run, and stops when the
// page is left, the exam is cancelled or the next one begins.
#include "FakeStation.h"
#include "SpeechFixture.h"

#include "../../support/AccessibilityAudit.h"
#include "AttemptSummary.h"
#include "ReadingSummary.h"
#include "SphinxAligner.h"
#include "StationAccessibility.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace vemlo::reading;

namespace {

using AlignerFactory = std::function<std::unique_ptr<WordAligner>()>;

// Stands in for the recogniser: reports half the audio done, then waits
// until it is cancelled (or a minute has passed).
struct WaitingAligner final : WordAligner {
    std::shared_ptr<std::atomic_int> state; // 1: waiting, 2: saw the cancel
    explicit WaitingAligner(std::shared_ptr<std::atomic_int> s)
        : state(std::move(s))
    {
    }
    bool isAvailable(QString *) const override { return true; }
    Alignment align(const QStringList &words, const QVector<qint16> &, const std::atomic_bool *cancel,
                    const Progress &progress) override
    {
        if (progress)
            progress(0.5);
        *state = 1;
        for (int i = 0; i < 60000 && !(cancel && *cancel); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (cancel && *cancel)
            *state = 2;
        Alignment a;
        a.status = Alignment::Status::Cancelled;
        a.words.resize(words.size());
        return a;
    }
};

// Stands in for the recogniser under the test's control: reports a quarter
// of the audio done, waits until the test opens the gate, then hears every
// word (or, `deaf`, none). Unless it ignores the cancel, a cancel ends it.
struct Gate {
    std::atomic_int runs{0};      // checks begun
    std::atomic_int cancelled{0}; // checks that saw the cancel
    std::atomic_bool open{false};
};

struct GatedAligner final : WordAligner {
    std::shared_ptr<Gate> gate;
    bool deaf = false;
    bool heedsCancel = true;
    GatedAligner(std::shared_ptr<Gate> g, bool deafToAll, bool heeds)
        : gate(std::move(g)), deaf(deafToAll), heedsCancel(heeds)
    {}
    bool isAvailable(QString *) const override { return true; }
    Alignment align(const QStringList &words, const QVector<qint16> &, const std::atomic_bool *cancel,
                    const Progress &progress) override
    {
        ++gate->runs;
        if (progress)
            progress(0.25);
        auto cancelled = [&] { return heedsCancel && cancel && *cancel; };
        for (int i = 0; i < 60000 && !gate->open && !cancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Alignment a;
        if (cancelled() || !gate->open) {
            ++gate->cancelled;
            a.status = Alignment::Status::Cancelled;
            a.words.resize(words.size());
            return a;
        }
        a.status = Alignment::Status::Ok;
        a.words.resize(words.size());
        for (int i = 0; i < words.size(); ++i)
            a.words[i] =
                deaf ? WordTiming{true, false, -1, -1} : WordTiming{true, true, i * 400, i * 400 + 300};
        return a;
    }
};

AlignerFactory gated(const std::shared_ptr<Gate> &gate, bool deaf = false, bool heedsCancel = true)
{
    return [gate, deaf, heedsCancel] { return std::make_unique<GatedAligner>(gate, deaf, heedsCancel); };
}

QJsonObject summaryJson(const QString &recDir)
{
    QFile f(recDir + QStringLiteral("summary.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestFinishReading : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_text;       // five sentences of a sample text
    QStringList m_sentences;
    QString m_spoken;     // Answer1.wav: the text read with its third sentence left out
    QString m_quiet;      // the other answers: a second of silence
    std::unique_ptr<FakeStation> st;
    MainWindow *f = nullptr;

    QLabel *line() { return f->findChild<QLabel *>(QStringLiteral("ReadingCheckLine")); }
    QPushButton *textButton() { return f->findChild<QPushButton *>(QStringLiteral("ReadingTextButton")); }
    QWidget *panel() { return f->findChild<QWidget *>(QStringLiteral("ReadingPanel")); }

    // The page's line for the check of `answer1` by a gated aligner.
    QString expectedLine(const QString &answer1, bool deaf)
    {
        auto gate = std::make_shared<Gate>();
        gate->open = true;
        GatedAligner aligner(gate, deaf, true);
        return readingSummaryLinesRu(analyseReadingFile(m_text, answer1, aligner))
            .join(QStringLiteral(" · "));
    }

    // The next exam in the same window, run until task 2 has begun (phase 3,
    // after task 1's preparation and answer): answer 1 is complete.
    bool startNextExam(AlignerFactory aligner)
    {
        st->attempts.aligner = std::move(aligner);
        f->pageStack()->setCurrentIndex(PagePreStart);
        f->startExam();
        return st->runToPhase(3);
    }

    // An exam of the given format whose first answer is `answer1`; with
    // `toFinish` false it stops once task 2 has begun.
    void startExam(int format, const QString &answer1, AlignerFactory aligner, bool toFinish = true)
    {
        st = std::make_unique<FakeStation>();
        const QString text = m_text;
        st->adjustVariant = [format, text](ExamVariant &v) {
            v.Format = format;
            v.ReadingText = text;
            if (format == 2) {
                v.Task2Questions = {"place", "time", "price", "contact", ""};
                v.Task3Items = {"", "", "", "", ""};
                v.InterviewQuestions = {"What?", "Why?", "Where?", "When?", "Who?"};
                v.InterviewAudio = {QByteArray(), QByteArray(), QByteArray(), QByteArray(), QByteArray()};
                v.Task4Items = {"choice", "first photo", "second photo", "opinion", ""};
            }
        };
        f = &st->make();
        const QString quiet = m_quiet;
        st->recording.onStart = [answer1, quiet](const QString &file) {
            QFile::remove(file);
            QFile::copy(file.endsWith(QLatin1String("Answer1.wav")) ? answer1 : quiet, file);
        };
        st->attempts.aligner = std::move(aligner);
        f->variantList()->addItems({QStringLiteral("Вариант 1")});
        f->surnameEdit()->setText(QStringLiteral("Иванов"));
        f->firstNameEdit()->setText(QStringLiteral("Иван"));
        f->classEdit()->setText(QStringLiteral("11А"));
        f->pageStack()->setCurrentIndex(PagePreStart);
        f->startExam();
        if (toFinish)
            QVERIFY(st->runToFinish());
        else
            QVERIFY(st->runToPhase(3));
    }

private slots:
    void initTestCase()
    {
        qputenv("VEMLO_TICK_MS", "3600000");
        InstallStationAccessibility();
        QVERIFY(m_work.isValid());
        m_sentences = speechfixture::sentences(speechfixture::sampleReadingText(1)).mid(0, 5);
        QCOMPARE(m_sentences.size(), 5);
        m_text = m_sentences.join(QLatin1Char(' '));
        if (!speechfixture::toolsPresent())
            QSKIP("espeak-ng or sox missing");
        QStringList read = m_sentences;
        read.removeAt(2);
        m_spoken = m_work.filePath(QStringLiteral("spoken.wav"));
        m_quiet = m_work.filePath(QStringLiteral("quiet.wav"));
        QString error;
        QVERIFY2(speechfixture::makeSpeech(QDir(m_work.path()), m_spoken, {{read.join(QLatin1Char(' '))}}, &error),
                 qPrintable(error));
        QVERIFY2(speechfixture::makeSignal(m_quiet, QStringLiteral("silence"), 1.0, &error), qPrintable(error));
    }
    void cleanup()
    {
        qunsetenv("VEMLO_SPHINX_MODELDIR");
        if (st)
            st->form.reset();
        st.reset();
        f = nullptr;
    }

    // Figures on the page and in the summary, for both exam formats; the text
    // with the words left out marked; names a screen reader can use.
    void figuresAfterTheExam_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("classic") << 1;
        QTest::newRow("2022") << 2;
    }
    void figuresAfterTheExam()
    {
        QFETCH(int, format);
        if (!findSphinxModel().isValid())
            QSKIP("no speech model installed");
        startExam(format, m_spoken, [] { return std::make_unique<SphinxAligner>(); });
        QVERIFY(panel()->isVisibleTo(f));
        QVERIFY(line()->text().startsWith(QStringLiteral("Проверка чтения вслух (задание 1):")));
        QVERIFY(textButton()->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!f->readingCheckRunning() && !textButton()->isHidden(), 120000);

        // the summary gets the section and keeps the answers
        const QJsonObject json = summaryJson(f->state().recDir());
        QCOMPARE(json.value("answers").toArray().size(), 4);
        const QJsonObject reading = json.value("reading").toObject();
        QCOMPARE(reading.value("status").toString(), QStringLiteral("ok"));
        const double share = reading.value("heardShare").toDouble();
        const QJsonArray words = reading.value("words").toArray();
        int heardLeftOut = 0, leftOut = 0;
        QStringList missed;
        for (const QJsonValue &w : words) {
            if (w.toObject().value("checked").toBool() && !w.toObject().value("heard").toBool())
                missed << w.toObject().value("word").toString();
            if (w.toObject().value("sentence").toInt() == 2) {
                ++leftOut;
                heardLeftOut += w.toObject().value("heard").toBool() ? 1 : 0;
            }
        }
        qInfo("heard share %.3f, %d of the %d words left out heard", share, heardLeftOut, leftOut);
        QVERIFY(leftOut > 10);
        QVERIFY2(heardLeftOut <= 1, qPrintable(QString::number(heardLeftOut)));
        // measured: 0.687, 46 of 67 words (46 of the 53 read; none of the 14 left out)
        QVERIFY2(share > 0.6 && share < 0.72, qPrintable(QString::number(share)));
        const QString txt = readText(f->state().recDir() + QStringLiteral("summary.txt"));
        QVERIFY(txt.contains(QStringLiteral("Ответ 4:")));
        QVERIFY(txt.contains(QStringLiteral("Чтение вслух (задание 1)")));
        QVERIFY2(txt.contains(QStringLiteral("Не услышаны: ") + missed.join(QStringLiteral(", ")) + QStringLiteral("\r\n")),
                 qPrintable(txt));

        // the page: share, pace against its band, pauses
        const QString shown = line()->text();
        QVERIFY2(shown.startsWith(QStringLiteral("Чтение вслух: услышано %1 из ").arg(reading.value("heardCount").toInt())),
                 qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("в минуту")) && shown.contains(QStringLiteral("норма 100–160")),
                 qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("Пауз дольше 2 с нет")), qPrintable(shown));
        QCOMPARE(line()->accessibleName(), shown);

        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QStringList problems = a11y::Audit(f);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

        // the marked text: the words left out underlined, the others not
        textButton()->click();
        auto *dialog = f->findChild<QDialog *>(QStringLiteral("ReadingTextDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QTextDocument *doc = dialog->findChild<QTextBrowser *>(QStringLiteral("ReadingTextView"))->document();
        QCOMPARE(doc->toPlainText(), m_text);
        const QTextCursor leftOutWord = doc->find(QStringLiteral("breathing"));
        QVERIFY(!leftOutWord.isNull());
        QVERIFY(leftOutWord.charFormat().fontUnderline());
        const QTextCursor heard = doc->find(QStringLiteral("newer"));
        QVERIFY(!heard.isNull());
        QVERIFY(!heard.charFormat().fontUnderline());
        problems = a11y::Audit(dialog);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        dialog->findChild<QPushButton *>(QStringLiteral("ReadingTextClose"))->click();
        QTRY_VERIFY(!f->findChild<QDialog *>(QStringLiteral("ReadingTextDialog")));

        // "Завершить" clears the panel for the next student
        f->findChild<QPushButton *>(QStringLiteral("Button20"))->click();
        QVERIFY(line()->text().isEmpty());
        QVERIFY(panel()->isHidden());
    }

    // Without the model, or with an answer that cannot be read, the page
    // says why the check is unavailable; the rest of the finish works.
    void unavailable_data()
    {
        QTest::addColumn<bool>("modelMissing");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no model") << true << "unavailable" << "пакет pocketsphinx-en-us";
        QTest::newRow("unreadable answer") << false << "failed" << "не удалось разобрать запись ответа 1";
    }
    void unavailable()
    {
        QFETCH(bool, modelMissing);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        QTemporaryDir empty;
        if (modelMissing)
            qputenv("VEMLO_SPHINX_MODELDIR", QFile::encodeName(empty.path()));
        else if (!findSphinxModel().isValid())
            QSKIP("no speech model installed");
        const QString broken = empty.filePath(QStringLiteral("broken.wav"));
        QFile b(broken);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write("RIFF");
        b.close();
        startExam(1, modelMissing ? m_spoken : broken, [] { return std::make_unique<SphinxAligner>(); });
        QTRY_VERIFY_WITH_TIMEOUT(!f->readingCheckRunning()
                                     && line()->text().startsWith(QStringLiteral("Проверка чтения недоступна: ")),
                                 60000);
        QVERIFY2(line()->text().contains(reason), qPrintable(line()->text()));
        QVERIFY(textButton()->isHidden());
        QCOMPARE(summaryJson(f->state().recDir()).value("reading").toObject().value("status").toString(),
                 status);
        QVERIFY(!f->findChild<QLabel *>(QStringLiteral("AnswerFigures2"))->text().isEmpty());
        QVERIFY(st->errors.isEmpty());
        f->findChild<QPushButton *>(QStringLiteral("Button20"))->click();
        QCOMPARE(f->pageStack()->currentIndex(), int(PageStart));
    }

    // Leaving the finish page ("Завершить", closing the window) stops the
    // check: the recogniser sees the cancel before the page is gone, and no
    // result comes afterwards.
    void leavingCancels_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("Завершить") << false;
        QTest::newRow("window closed") << true;
    }
    void leavingCancels()
    {
        QFETCH(bool, close);
        auto state = std::make_shared<std::atomic_int>(0);
        startExam(1, m_quiet, [state] { return std::make_unique<WaitingAligner>(state); });
        QTRY_VERIFY_WITH_TIMEOUT(*state == 1, 60000);
        QVERIFY(f->readingCheckRunning());
        QTRY_COMPARE(line()->text(), readingProgressRu(50));
        const QString recDir = f->state().recDir();
        if (close)
            f->close();
        else
            f->findChild<QPushButton *>(QStringLiteral("Button20"))->click();
        // The page does not wait for the recogniser; it sees the cancel soon.
        QVERIFY(!f->readingCheckRunning());
        QTRY_COMPARE(int(*state), 2);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        if (!close) {
            QVERIFY(line()->text().isEmpty());
            QVERIFY(panel()->isHidden());
        }
        QVERIFY(!summaryJson(recDir).contains(QStringLiteral("reading")));
    }

    // The check begins once answer 1 is complete and runs through the rest
    // of the exam; the finish page shows its result at once when it is
    // ready, else its progress and then the result. Either way the summary
    // gets the same section, once.
    void checkDuringTheExam_data()
    {
        QTest::addColumn<bool>("readyAtFinish");
        QTest::newRow("ready when the page comes") << true;
        QTest::newRow("page comes first") << false;
    }
    void checkDuringTheExam()
    {
        QFETCH(bool, readyAtFinish);
        auto gate = std::make_shared<Gate>();
        startExam(1, m_spoken, gated(gate), false);
        QTRY_COMPARE_WITH_TIMEOUT(int(gate->runs), 1, 60000);
        QVERIFY(f->exam()->isRunning());
        QVERIFY(f->readingCheckRunning());
        QVERIFY(line()->text().isEmpty()); // nothing on a page not in view
        if (readyAtFinish) {
            gate->open = true;
            QTRY_VERIFY_WITH_TIMEOUT(!f->readingCheckRunning(), 60000);
        }
        QVERIFY(st->runToFinish());
        const QString expected = expectedLine(m_spoken, false);
        QVERIFY(expected.startsWith(QStringLiteral("Чтение вслух: услышано ")));
        if (!readyAtFinish) {
            QVERIFY(f->readingCheckRunning());
            QTRY_COMPARE(line()->text(), readingProgressRu(25));
            QVERIFY(textButton()->isHidden());
            gate->open = true;
        }
        QTRY_COMPARE_WITH_TIMEOUT(line()->text(), expected, 60000);
        QVERIFY(!textButton()->isHidden());
        QCOMPARE(int(gate->runs), 1);
        QCOMPARE(int(gate->cancelled), 0);
        QTRY_COMPARE(summaryJson(f->state().recDir()).value("reading").toObject().value("status").toString(),
                     QStringLiteral("ok"));
        const QJsonObject json = summaryJson(f->state().recDir());
        QCOMPARE(json.value("answers").toArray().size(), 4);
        QCOMPARE(json.value("reading").toObject().value("heardShare").toDouble(), 1.0);
        QVERIFY(readText(f->state().recDir() + QStringLiteral("summary.txt"))
                    .contains(QStringLiteral("Чтение вслух (задание 1)")));
    }

    // An exam cancelled by closing the window ends its check, under way or
    // done, and drops the result; a check that ignores the cancel and ends
    // afterwards shows nothing.
    void cancelledExamDropsTheCheck_data()
    {
        QTest::addColumn<bool>("done");
        QTest::newRow("under way") << false;
        QTest::newRow("done") << true;
    }
    void cancelledExamDropsTheCheck()
    {
        QFETCH(bool, done);
        auto gate = std::make_shared<Gate>();
        startExam(1, m_spoken, gated(gate, false, false), false);
        QTRY_COMPARE_WITH_TIMEOUT(int(gate->runs), 1, 60000);
        if (done) {
            gate->open = true;
            QTRY_VERIFY_WITH_TIMEOUT(!f->readingCheckRunning(), 60000);
        }
        f->close();
        QVERIFY(!f->exam()->isRunning());
        QVERIFY(!f->readingCheckRunning());
        gate->open = true;
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!f->readingCheckRunning());
        QVERIFY(line()->text().isEmpty());
        QVERIFY(textButton()->isHidden());
        QCOMPARE(int(gate->runs), 1);
    }

    // The next exam begins with nothing of the check before it: a check of
    // the first exam that ends late shows nowhere, and the second exam's
    // finish page shows its own.
    void nextExamHasItsOwnCheck_data()
    {
        QTest::addColumn<bool>("firstDone");
        QTest::newRow("first check ends late") << false;
        QTest::newRow("first check shown") << true;
    }
    void nextExamHasItsOwnCheck()
    {
        QFETCH(bool, firstDone);
        auto first = std::make_shared<Gate>();
        startExam(1, m_spoken, gated(first, false, false));
        QTRY_COMPARE_WITH_TIMEOUT(int(first->runs), 1, 60000);
        if (firstDone) {
            first->open = true;
            QTRY_COMPARE_WITH_TIMEOUT(line()->text(), expectedLine(m_spoken, false), 60000);
        }
        const QString firstDir = f->state().recDir();
        f->findChild<QPushButton *>(QStringLiteral("Button20"))->click();

        auto second = std::make_shared<Gate>();
        QVERIFY(startNextExam(gated(second, true)));
        QTRY_COMPARE_WITH_TIMEOUT(int(second->runs), 1, 60000);
        first->open = true; // the first check, if still running, ends now
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents();
        QVERIFY(f->readingCheckRunning());
        QVERIFY(st->runToFinish());
        QCOMPARE(line()->text(), readingProgressRu(25));
        second->open = true;
        const QString deafLine = expectedLine(m_spoken, true);
        QVERIFY(deafLine != expectedLine(m_spoken, false));
        QTRY_COMPARE_WITH_TIMEOUT(line()->text(), deafLine, 60000);
        QTRY_COMPARE(
            summaryJson(f->state().recDir()).value("reading").toObject().value("heardCount").toInt(-1), 0);
        if (!firstDone)
            QVERIFY(!summaryJson(firstDir).contains(QStringLiteral("reading")));
        else if (firstDir != f->state().recDir())
            QCOMPARE(summaryJson(firstDir).value("reading").toObject().value("heardShare").toDouble(), 1.0);
    }
};

QTEST_MAIN(TestFinishReading)
#include "tst_finish_reading.moc"
