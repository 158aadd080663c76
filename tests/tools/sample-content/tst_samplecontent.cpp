// The sample packs as built: every variant's wordings state the times and
// the number of questions of the pages they are shown on, and its lists
// hold as many lines as those pages show.
#include "ExamProfile.h"
#include "VariantFormat.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const ExamPhase *phaseOf(const ExamProfile &p, int task, ExamPhase::Kind kind)
{
    for (const ExamPhase &ph : p.phases)
        if (ph.task == task && ph.kind == kind)
            return &ph;
    return nullptr;
}

int numberWord(const QString &w)
{
    static const QStringList words = {"one", "two", "three", "four", "five", "six", "seven", "eight"};
    return int(words.indexOf(w.toLower())) + 1;
}

// What a task's wording says about its times and questions, checked against
// the profile: "not more than 2 minutes" / "no more than" is the answer's
// length; "20 seconds for each question" / "to answer each question" /
// "for each answer" is each question's answer time; any other time is the
// preparation's length; "five direct questions" is the number of questions
// the answer runs through.
QStringList problems(const QString &wording, int task, const ExamProfile &p)
{
    QStringList out;
    const ExamPhase *prep = phaseOf(p, task, ExamPhase::Preparation);
    const ExamPhase *answer = phaseOf(p, task, ExamPhase::Answer);
    static const QRegularExpression time(
        QStringLiteral(
            "(not more than |no more than )?\\b(\\d+(?:\\.\\d+)?) (minutes?|seconds?)"
            "( for each question| to answer each question| to ask each question| for each answer)?"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = time.globalMatch(wording); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double amount = m.captured(2).toDouble();
        const int seconds =
            int(qRound(m.captured(3).startsWith(QLatin1String("minute")) ? amount * 60 : amount));
        const QString said = m.captured(0);
        if (!m.captured(4).isEmpty()) {
            if (!answer || answer->cues.isEmpty())
                out << QStringLiteral("task %1 has no questions to answer: \"%2\"").arg(task).arg(said);
            else if (answer->cues.first().answer != seconds)
                out << QStringLiteral("task %1: \"%2\", but each question has %3 s")
                           .arg(task)
                           .arg(said)
                           .arg(answer->cues.first().answer);
        } else if (!m.captured(1).isEmpty()) {
            if (!answer || answer->length != seconds)
                out << QStringLiteral("task %1: \"%2\", but the answer lasts %3 s")
                           .arg(task)
                           .arg(said)
                           .arg(answer ? answer->length : 0);
        } else if (!prep || prep->length != seconds) {
            out << QStringLiteral("task %1: \"%2\", but the preparation lasts %3 s")
                       .arg(task)
                       .arg(said)
                       .arg(prep ? prep->length : 0);
        }
    }
    static const QRegularExpression count(QStringLiteral("\\b(\\w+) (?:direct )?questions\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (auto it = count.globalMatch(wording); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int n = numberWord(m.captured(1));
        if (n == 0)
            continue;
        const qsizetype cues = answer ? answer->cues.size() : 0;
        if (n != cues)
            out << QStringLiteral("task %1: \"%2\", but the answer runs through %3 questions")
                       .arg(task)
                       .arg(m.captured(0))
                       .arg(cues);
    }
    return out;
}

qsizetype filled(const std::array<QString, 5> &lines)
{
    return std::count_if(lines.cbegin(), lines.cend(),
                         [](const QString &l) { return !l.trimmed().isEmpty(); });
}

} // namespace

class TestSampleContent : public QObject {
    Q_OBJECT

private slots:
    void wordingsAgreeWithPages_data();
    void wordingsAgreeWithPages();
    void checkerCatchesDisagreement_data();
    void checkerCatchesDisagreement();
};

void TestSampleContent::wordingsAgreeWithPages_data()
{
    QTest::addColumn<QString>("pack");
    const QString root = QStringLiteral(VEMLO_SAMPLE_PACKS_DIR "/Variants/EGE");
    QStringList packs;
    for (QDirIterator it(root, {QStringLiteral("*.vrfp")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        packs << it.next();
    packs.sort();
    QCOMPARE(packs.size(), 11);
    for (const QString &pack : packs)
        QTest::newRow(qPrintable(QDir(root).relativeFilePath(pack))) << pack;
}

void TestSampleContent::wordingsAgreeWithPages()
{
    QFETCH(QString, pack);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const VariantContent v = LoadVariant(pack, scratch.path() + QLatin1Char('/'));
    const ExamProfile &p = ExamProfileFor(int(v.Format));
    QStringList found;
    const QString wordings[4] = {v.Task1Text, v.Task2Text, v.Task3Text, v.Task4Text};
    for (int task = 1; task <= 4; ++task)
        found += problems(wordings[task - 1], task, p);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));

    // the lists hold as many lines as the task pages show
    QCOMPARE(filled(v.Task2Questions), qsizetype(p.task(2).planPoints));
    QCOMPARE(filled(v.Task4Items), qsizetype(p.task(4).planPoints));
    if (v.Format == ExamFormat::Y2022)
        QCOMPARE(filled(v.InterviewQuestions), qsizetype(phaseOf(p, 3, ExamPhase::Answer)->cues.size()));
    else
        QCOMPARE(filled(v.Task3Items), qsizetype(p.task(3).planPoints));
}

// The check itself: wordings that disagree with the pages are caught.
void TestSampleContent::checkerCatchesDisagreement_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("task");
    QTest::addColumn<QString>("wording");
    QTest::addColumn<int>("expected");
    QTest::newRow("classic answer of task 4")
        << 1 << 4 << "In 1.5 minutes be ready. You will speak for not more than 3 minutes (12-15 sentences)."
        << 1;
    QTest::newRow("classic preparation")
        << 1 << 2 << "In 2 minutes you are to ask five direct questions" << 1;
    QTest::newRow("classic count") << 1 << 2 << "In 1.5 minutes you are to ask four direct questions" << 1;
    QTest::newRow("2022 count")
        << 2 << 3 << "You will hear four questions. You will have 40 seconds to answer each question." << 1;
    QTest::newRow("2022 question time") << 2 << 2 << "You will have 30 seconds for each question." << 1;
    QTest::newRow("2022 agrees") << 2 << 4
                                 << "You have 2.5 minutes to get ready and no more than 3 minutes to speak"
                                 << 0;
    QTest::newRow("classic agrees")
        << 1 << 3 << "start speaking in 1.5 minutes and will speak for not more than 2 minutes" << 0;
}

void TestSampleContent::checkerCatchesDisagreement()
{
    QFETCH(int, format);
    QFETCH(int, task);
    QFETCH(QString, wording);
    QFETCH(int, expected);
    const QStringList found = problems(wording, task, ExamProfileFor(format));
    QVERIFY2(found.size() == expected, qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestSampleContent)
#include "tst_samplecontent.moc"
