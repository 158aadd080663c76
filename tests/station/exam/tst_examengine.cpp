// The exam engine on a clock ticked by hand: both profiles from "Start
// Test" to the finish, End Answer, the photo choice, the cues and a cancel.
#include "ExamClock.h"
#include "ExamEngine.h"
#include "ExamProfile.h"

#include <QtTest>

namespace {

// Everything the engine says, one line per signal, with the tick it came on.
struct Recorder {
    QStringList lines;
    int tick = 0;
    void connect(ExamEngine &e)
    {
        auto add = [this](const QString &s) { lines << QStringLiteral("%1 %2").arg(tick).arg(s); };
        QObject::connect(&e, &ExamEngine::countdownStarted, [add](int n) { add(QStringLiteral("countdown %1").arg(n)); });
        QObject::connect(&e, &ExamEngine::phaseStarted, [add](int n) { add(QStringLiteral("phase %1").arg(n)); });
        QObject::connect(&e, &ExamEngine::taskChanged, [add](int t) { add(QStringLiteral("task %1").arg(t)); });
        QObject::connect(&e, &ExamEngine::promptRequested, [add](const QString &s) { add(QStringLiteral("prompt ") + s); });
        QObject::connect(&e, &ExamEngine::questionAudioRequested, [add](int q) { add(QStringLiteral("audio %1").arg(q)); });
        QObject::connect(&e, &ExamEngine::questionChanged, [add](int q) { add(QStringLiteral("question %1").arg(q)); });
        QObject::connect(&e, &ExamEngine::recordingStartRequested, [add](const QString &f) { add(QStringLiteral("rec ") + f); });
        QObject::connect(&e, &ExamEngine::recordingStopRequested, [add](const QString &f) { add(QStringLiteral("stop ") + f); });
        QObject::connect(&e, &ExamEngine::melodyRequested, [add] { add(QStringLiteral("melody")); });
        QObject::connect(&e, &ExamEngine::finished, [add](bool onTime) { add(onTime ? QStringLiteral("finish") : QStringLiteral("finish early")); });
    }
    // the lines without their ticks that start with prefix
    QStringList only(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : lines) {
            const QString body = l.section(QLatin1Char(' '), 1);
            if (body.startsWith(prefix))
                out << body;
        }
        return out;
    }
    // tick of the first line equal to body (after the tick), -1 if none
    int at(const QString &body) const
    {
        for (const QString &l : lines)
            if (l.section(QLatin1Char(' '), 1) == body)
                return l.section(QLatin1Char(' '), 0, 0).toInt();
        return -1;
    }
};

struct Run {
    ManualExamClock *clock = new ManualExamClock;
    ExamEngine engine{clock};
    Recorder rec;
    Run() { rec.connect(engine); }
    bool tick()
    {
        ++rec.tick;
        return clock->tick();
    }
    bool toPhase(int n)
    {
        for (int i = 0; i < 5000; ++i) {
            if (engine.stage() == ExamEngine::Stage::Phase && engine.phaseNumber() == n)
                return true;
            if (!tick())
                return false;
        }
        return false;
    }
    int toEnd()
    {
        int n = 0;
        while (tick())
            ++n;
        return n;
    }
};

// One phase as a student meets it: task, answer or not, length, End Answer.
struct Expected {
    int task;
    bool answer;
    int length;
    bool endAnswer;
    QString startPrompt;
    QString countdownPrompt;
};

QList<Expected> classicTable()
{
    return {{1, false, 90, false, "Task1.wav", "Ready to Start.wav"},
            {1, true, 90, true, "", "Start speaking.wav"},
            {2, false, 90, false, "Task2.wav", ""},
            {2, true, 102, false, "", "Start speaking.wav"},
            {3, false, 90, false, "Task3.wav", ""},
            {3, true, 120, true, "", "Start speaking.wav"},
            {4, false, 90, false, "Task4.wav", ""},
            {4, true, 120, true, "", "Start speaking.wav"}};
}

// 2022 with the table's own listening times: task 2 cues 2 s + 20 s each;
// the interview 15 s of instructions, then 3 s + 40 s per question.
QList<Expected> table2022()
{
    return {{1, false, 90, false, "Task1-2022.wav", "Ready to Start.wav"},
            {1, true, 90, true, "", "Start speaking.wav"},
            {2, false, 90, false, "Task2-2022.wav", ""},
            {2, true, 4 * 22, false, "", "Start speaking.wav"},
            {3, true, 15 + 5 * 43, false, "Task3-2022.wav", "Start speaking.wav"},
            {4, false, 150, false, "Task4-2022.wav", ""},
            {4, true, 180, true, "", "Start speaking.wav"}};
}

} // namespace

Q_DECLARE_METATYPE(QList<Expected>)

class TestExamEngine : public QObject {
    Q_OBJECT

    static void addProfiles()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QList<Expected>>("table");
        QTest::newRow("classic") << 1 << classicTable();
        QTest::newRow("2022") << 2 << table2022();
    }

private slots:
    // Phase order, lengths, prompts, recordings and the finish, tick by tick.
    void wholeExam_data() { addProfiles(); }
    void wholeExam()
    {
        QFETCH(int, format);
        QFETCH(QList<Expected>, table);
        const ExamProfile &profile = ExamProfileFor(format);
        Run r;
        r.engine.start(profile);
        QCOMPARE(r.engine.stage(), ExamEngine::Stage::Countdown);
        QVERIFY(!r.engine.isStarted());
        const int total = r.toEnd();
        QCOMPARE(r.engine.stage(), ExamEngine::Stage::Finished);
        QVERIFY(!r.engine.isStarted() && !r.engine.isRecording() && !r.clock->isActive());

        int expectedTotal = 0;
        for (const Expected &e : table)
            expectedTotal += 6 + e.length;
        // the last tick ends the exam; toEnd() counts the ticks it took
        QCOMPARE(total, expectedTotal);
        QCOMPARE(profile.totalSeconds(), expectedTotal);

        QStringList phases;
        for (int n = 1; n <= table.size(); ++n)
            phases << QStringLiteral("phase %1").arg(n);
        QCOMPARE(r.rec.only(QStringLiteral("phase ")), phases);

        int begin = 0;
        QStringList recs;
        for (int n = 1; n <= table.size(); ++n) {
            const Expected &e = table[n - 1];
            const ExamPhase &p = profile.phases[n - 1];
            QCOMPARE(p.task, e.task);
            QCOMPARE(p.isAnswer(), e.answer);
            QCOMPARE(p.endAnswer, e.endAnswer);
            // countdown of six ticks, the phase begins on the sixth
            const int cd = r.rec.at(QStringLiteral("countdown %1").arg(n));
            QCOMPARE(cd, begin);
            const int started = r.rec.at(QStringLiteral("phase %1").arg(n));
            QCOMPARE(started, cd + 6);
            // the countdown's prompt three ticks before the phase
            if (!e.countdownPrompt.isEmpty())
                QVERIFY2(r.rec.lines.contains(QStringLiteral("%1 prompt %2").arg(started - 3).arg(e.countdownPrompt)),
                         qPrintable(QStringLiteral("phase %1").arg(n)));
            if (!e.startPrompt.isEmpty())
                QVERIFY(r.rec.lines.contains(QStringLiteral("%1 prompt %2").arg(started).arg(e.startPrompt)));
            begin = started + e.length;
            if (e.answer) {
                const QString file = QStringLiteral("Answer%1.wav").arg(e.task);
                QCOMPARE(r.rec.at(QStringLiteral("rec ") + file), started);
                QCOMPARE(r.rec.at(QStringLiteral("stop ") + file), begin);
                recs << QStringLiteral("rec ") + file << QStringLiteral("stop ") + file;
            }
        }
        QCOMPARE(r.rec.at(QStringLiteral("finish")), begin);
        // every answer is one recording, each stopped before the next begins
        QStringList inOrder;
        for (const QString &l : r.rec.lines) {
            const QString body = l.section(QLatin1Char(' '), 1);
            if (body.startsWith(QLatin1String("rec ")) || body.startsWith(QLatin1String("stop ")))
                inOrder << body;
        }
        QCOMPARE(inOrder, recs);
        QCOMPARE(r.rec.only(QStringLiteral("melody")), QStringList{QStringLiteral("melody")});
        QCOMPARE(r.rec.only(QStringLiteral("finish")), QStringList{QStringLiteral("finish")});
        // the header names each task once, in order
        QCOMPARE(r.rec.only(QStringLiteral("task ")),
                 (QStringList{"task 1", "task 2", "task 3", "task 4"}));
    }

    // Question cues: when each is heard and what sounds.
    void cues_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QList<int>>("at");        // elapsed second of each cue
        QTest::addColumn<QStringList>("sounds");
        // classic task 2: at 01:42, 01:22, 01:02, 00:42 and 00:22
        QTest::newRow("classic task 2") << 1 << 4 << QList<int>{0, 20, 40, 60, 80}
                                        << QStringList{"prompt question1.wav", "prompt question2.wav",
                                                       "prompt question3.wav", "prompt question4.wav",
                                                       "prompt question5.wav"};
        // 2022 task 2: each cue, 2 s to hear it, 20 s to ask
        QTest::newRow("2022 task 2") << 2 << 4 << QList<int>{0, 22, 44, 66}
                                     << QStringList{"prompt question1.wav", "prompt question2.wav",
                                                    "prompt question3.wav", "prompt question4.wav"};
        // the interview: the instructions, then each question heard and answered
        QTest::newRow("2022 interview") << 2 << 5 << QList<int>{15, 58, 101, 144, 187}
                                        << QStringList{"audio 1", "audio 2", "audio 3", "audio 4", "audio 5"};
    }
    void cues()
    {
        QFETCH(int, format);
        QFETCH(int, phase);
        QFETCH(QList<int>, at);
        QFETCH(QStringList, sounds);
        Run r;
        r.engine.start(ExamProfileFor(format));
        QVERIFY(r.toPhase(phase));
        const int begin = r.rec.tick;
        const int length = r.engine.phase().length;
        for (int k = 1; k < length; ++k)
            QVERIFY(r.tick());
        QList<int> seen;
        QStringList heard;
        for (const QString &l : r.rec.lines) {
            const int t = l.section(QLatin1Char(' '), 0, 0).toInt();
            const QString body = l.section(QLatin1Char(' '), 1);
            if (t < begin)
                continue;
            if (body.startsWith(QLatin1String("question ")))
                seen << t - begin;
            else if (body.startsWith(QLatin1String("prompt question")) || body.startsWith(QLatin1String("audio ")))
                heard << body;
        }
        QCOMPARE(seen, at);
        QCOMPARE(heard, sounds);
        // the answer is recorded throughout, in one file
        QVERIFY(r.engine.isRecording());
        QVERIFY(r.tick());
        QVERIFY(!r.engine.isRecording());
    }

    // End Answer is offered exactly where the table says; it ends the
    // answer, stops its recording and counts the next countdown afresh.
    void endAnswer_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("offered");
        for (int format : {1, 2}) {
            const ExamProfile &p = ExamProfileFor(format);
            const QList<Expected> t = format == 1 ? classicTable() : table2022();
            for (int n = 1; n <= p.phases.size(); ++n)
                QTest::addRow("%s phase %d", format == 1 ? "classic" : "2022", n) << format << n << t[n - 1].endAnswer;
        }
    }
    void endAnswer()
    {
        QFETCH(int, format);
        QFETCH(int, phase);
        QFETCH(bool, offered);
        Run r;
        const ExamProfile &profile = ExamProfileFor(format);
        r.engine.start(profile);
        // not during the countdown
        QVERIFY(!r.engine.canEndAnswer());
        QVERIFY(!r.engine.endAnswer(r.engine.epoch()));
        QVERIFY(r.toPhase(phase));
        for (int i = 0; i < 5; ++i)
            QVERIFY(r.tick());
        QCOMPARE(r.engine.canEndAnswer(), offered);
        const int starts = r.clock->starts();
        r.rec.lines.clear();
        const bool ended = r.engine.endAnswer(r.engine.epoch());
        QCOMPARE(ended, offered);
        if (!offered) {
            QCOMPARE(r.engine.phaseNumber(), phase);
            QCOMPARE(r.engine.stage(), ExamEngine::Stage::Phase);
            QVERIFY(r.rec.lines.isEmpty());
            return;
        }
        const QString file = QStringLiteral("Answer%1.wav").arg(profile.phases[phase - 1].task);
        QCOMPARE(r.rec.only(QStringLiteral("stop ")), QStringList{QStringLiteral("stop ") + file});
        if (phase == profile.phases.size()) {
            QCOMPARE(r.rec.only(QStringLiteral("finish")), QStringList{QStringLiteral("finish early")});
            QCOMPARE(r.engine.stage(), ExamEngine::Stage::Finished);
            QVERIFY(!r.clock->isActive());
        } else {
            QCOMPARE(r.engine.stage(), ExamEngine::Stage::Countdown);
            QCOMPARE(r.engine.phaseNumber(), phase + 1);
            QCOMPARE(r.engine.countdownValue(), profile.countdown);
            QCOMPARE(r.clock->starts(), starts + 1);
        }
    }

    // A Yes that comes after the answer ended on its own changes nothing.
    void lateEndAnswer()
    {
        Run r;
        r.engine.start(ClassicProfile());
        QVERIFY(r.toPhase(2));
        const int epoch = r.engine.epoch();
        QVERIFY(r.toPhase(3));
        QVERIFY(!r.engine.endAnswer(epoch));
        QVERIFY(r.toPhase(8));
        const int last = r.engine.epoch();
        r.toEnd();
        QVERIFY(!r.engine.endAnswer(last));
        QCOMPARE(r.rec.only(QStringLiteral("finish")), QStringList{QStringLiteral("finish")});
    }

    void photoChoice_data()
    {
        QTest::addColumn<int>("photo"); // 0: none
        QTest::addColumn<ExamScreen>("prepScreen");
        QTest::addColumn<ExamScreen>("answerScreen");
        QTest::newRow("none") << 0 << ExamScreen::Task3Prep << ExamScreen::Task3AnswerAllPhotos;
        QTest::newRow("photo 2") << 2 << ExamScreen::Task3PrepChosen << ExamScreen::Task3Answer;
    }
    void photoChoice()
    {
        QFETCH(int, photo);
        QFETCH(ExamScreen, prepScreen);
        QFETCH(ExamScreen, answerScreen);
        Run r;
        r.engine.start(ClassicProfile());
        QVERIFY(r.toPhase(4));
        QVERIFY(!r.engine.choosePhoto(1)); // not before task 3
        QVERIFY(r.toPhase(5));
        QCOMPARE(r.engine.screen(), ExamScreen::Task3Prep);
        if (photo) {
            QSignalSpy screens(&r.engine, &ExamEngine::screenChanged);
            QVERIFY(r.engine.choosePhoto(photo));
            QCOMPARE(screens.size(), 1);
            QCOMPARE(screens.first().first().value<ExamScreen>(), prepScreen);
            QVERIFY(!r.engine.choosePhoto(photo % 3 + 1)); // the first choice is final
            QCOMPARE(r.engine.photoChoice(), photo);
        }
        QCOMPARE(r.engine.screen(), prepScreen);
        QVERIFY(r.toPhase(6));
        QCOMPARE(r.engine.screen(), answerScreen);
        QVERIFY(!r.engine.choosePhoto(3));
        // a second exam starts without a choice
        r.toEnd();
        r.engine.start(ClassicProfile());
        QCOMPARE(r.engine.photoChoice(), 0);
    }

    void noPhotosFrom2022()
    {
        Run r;
        r.engine.start(Profile2022());
        for (int n = 1; n <= Profile2022().phases.size(); ++n) {
            QVERIFY(r.toPhase(n));
            QVERIFY(!r.engine.choosePhoto(1));
        }
    }

    // Closing the window during an answer: the recording is closed, no finish.
    void cancel()
    {
        Run r;
        r.engine.start(Profile2022());
        QVERIFY(r.toPhase(5));
        QVERIFY(r.tick());
        r.rec.lines.clear();
        r.engine.cancel();
        QCOMPARE(r.rec.only(QString()), QStringList{QStringLiteral("stop Answer3.wav")});
        QVERIFY(!r.clock->isActive() && !r.engine.isRunning() && !r.engine.isStarted());
        QVERIFY(!r.tick());
        // and a new exam can start
        r.engine.start(ClassicProfile());
        QCOMPARE(r.engine.stage(), ExamEngine::Stage::Countdown);
    }

    // Listening times follow the sounds' real lengths; unknown ones keep the
    // table's; the classic profile has nothing to fit.
    void fittedToSounds()
    {
        auto lengths = [](const QString &sound, int question) -> qint64 {
            if (question == 2)
                return -1;              // unknown: the table's 3 s stay
            if (question > 0)
                return 4200;            // 5 s + 1
            if (sound == QLatin1String("Task3-2022.wav"))
                return 20000;           // 20 s + 1
            if (sound == QLatin1String("question1.wav"))
                return 900;             // 1 s + 1
            return -1;
        };
        const ExamProfile p = Profile2022().fitted(lengths);
        const ExamPhase &t2 = p.phases[3];
        QCOMPARE(t2.cues[0].listen, 2);
        QCOMPARE(t2.cues[1].listen, 2);
        QCOMPARE(t2.length, 4 * 22);
        const ExamPhase &iv = p.phases[4];
        QCOMPARE(iv.leadIn, 21);
        QCOMPARE(iv.cues[0].listen, 6);
        QCOMPARE(iv.cues[1].listen, 3);
        QCOMPARE(iv.length, 21 + 4 * (6 + 40) + (3 + 40));
        QCOMPARE(iv.cueAt(2), 21 + 46 + 43);

        const ExamProfile c = ClassicProfile().fitted(lengths);
        for (int n = 0; n < c.phases.size(); ++n)
            QCOMPARE(c.phases[n].length, ClassicProfile().phases[n].length);
    }

    // During the interview the student first hears each question, then answers.
    void interviewListening()
    {
        Run r;
        r.engine.start(Profile2022());
        QVERIFY(r.toPhase(5));
        QSignalSpy listen(&r.engine, &ExamEngine::listeningChanged);
        for (int i = 0; i < 15; ++i)
            QVERIFY(r.tick());
        QCOMPARE(r.engine.question(), 1);
        QVERIFY(r.engine.isListening());
        for (int i = 0; i < 3; ++i)
            QVERIFY(r.tick());
        QVERIFY(!r.engine.isListening());
        QCOMPARE(r.engine.remaining(), r.engine.phase().length - 18);
        QVERIFY(r.toPhase(6));
        QCOMPARE(listen.size(), 10); // on and off for each of five questions
    }

    void unknownFormatIsClassic()
    {
        QCOMPARE(ExamProfileFor(0).id, ExamProfileId::Classic);
        QCOMPARE(ExamProfileFor(7).id, ExamProfileId::Classic);
        QCOMPARE(ExamProfileFor(2).id, ExamProfileId::Y2022);
    }

    // The real clock at a short tick: the exam runs on timer messages.
    void timerClock()
    {
        auto *clock = new TimerExamClock(1);
        ExamEngine e(clock);
        QSignalSpy done(&e, &ExamEngine::finished);
        e.start(Profile2022());
        QVERIFY(clock->isActive());
        QVERIFY(done.wait(60000));
        QCOMPARE(e.stage(), ExamEngine::Stage::Finished);
        QVERIFY(!clock->isActive());
    }
};

QTEST_GUILESS_MAIN(TestExamEngine)
#include "tst_examengine.moc"
