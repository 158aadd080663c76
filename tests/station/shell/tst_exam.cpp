// The timed exam: countdowns, the eight phases, "End Answer", the photo
// choice, the melody, the finish, a second exam and the cancel.
#include "FakeStation.h"
#include "Records.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

QString mmss(int r)
{
    return QStringLiteral("%1:%2").arg(r / 60, 2, 10, QLatin1Char('0')).arg(r % 60, 2, 10, QLatin1Char('0'));
}

const int kLen[9] = {0, 90, 90, 90, 102, 90, 120, 90, 120};
const int kPage[9] = {0, 11, 12, 13, 14, 15, 18, 19, 21}; // phase 6 without a photo

} // namespace

class TestExam : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeStation> st;
    MainWindow *f = nullptr;

    QLabel *label(const QString &name) { return f->findChild<QLabel *>(name); }
    QString text(const QString &name)
    {
        QLabel *l = label(name);
        return l ? l->text() : QStringLiteral("<no %1>").arg(name);
    }
    int page() const { return f->pageStack()->currentIndex(); }
    QString display(int p) { return text(QStringLiteral("TimeLabel%1").arg(p)); }
    QProgressBar *bar(int p) { return f->findChild<QProgressBar *>(QStringLiteral("ProgressBar%1").arg(p)); }

    // One tick of the exam clock; false when the exam is not running.
    bool tick() { return st->tick(); }
    bool inCountdown() const { return f->exam()->stage() == ExamEngine::Stage::Countdown; }
    bool inPhase() const { return f->exam()->stage() == ExamEngine::Stage::Phase; }
    bool runToPhase(int n) { return st->runToPhase(n); }
    bool runToFinish() { return st->runToFinish(); }

    void setupForm(const QString &music = QStringLiteral("0"), bool realClock = false)
    {
        st = std::make_unique<FakeStation>();
        f = &st->make(realClock);
        IniWriteString(f->settingsFile(), QStringLiteral("options"), QStringLiteral("Music"), music);
        f->variantList()->addItems({QStringLiteral("Вариант 1"), QStringLiteral("Вариант 2")});
        fillIdentity();
    }
    void fillIdentity()
    {
        f->surnameEdit()->setText(QStringLiteral("Иванов"));
        f->firstNameEdit()->setText(QStringLiteral("Иван"));
        f->classEdit()->setText(QStringLiteral("11А"));
        f->pageStack()->setCurrentIndex(PagePreStart);
    }
    void start()
    {
        f->startExam();
        QVERIFY(inCountdown());
        QVERIFY(st->clock->isActive());
    }

private slots:
    void initTestCase()
    {
        // The clock is driven by hand; should a real one slip in, its timer
        // messages must not interfere.
        qputenv("VEMLO_TICK_MS", "3600000");
    }
    void cleanup()
    {
        if (st)
            st->form.reset();
        st.reset();
        f = nullptr;
    }

    void startProcedure()
    {
        setupForm();
        f->variantList()->setCurrentIndex(1);
        start();
        QCOMPARE(st->take(), (QStringList{QStringLiteral("find:Вариант 2"),
                                           QStringLiteral("load:Variants/EGE/Pack1/1.vrfp|tmp")}));
        QCOMPARE(page(), int(PageCountdown));
        QCOMPARE(text("Label13"), QStringLiteral("05"));
        QCOMPARE(text("Label101"), QStringLiteral("0"));
        QCOMPARE(f->headerTitle()->text(), QStringLiteral("Task 1"));
        QCOMPARE(f->preparationTime()->text(), QStringLiteral("Preparation 01:30"));
        QCOMPARE(f->answerTime()->text(), QStringLiteral("Answer 01:30"));
        QVERIFY(!f->clockImage()->isHidden() && !f->preparationTime()->isHidden() && !f->answerTime()->isHidden());
        QVERIFY(!f->state().startTest()); // raised only when phase 1 begins
        const QString expected = RecordsRoot(st->prData()) + QLatin1Char('/')
            + RecordsDateName(QDate::currentDate()) + QStringLiteral("/11А/Иванов Иван/");
        QCOMPARE(f->state().recDir(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        // the variant fields are on the task pages
        QCOMPARE(text("ReadingTextPrep"), FakeStation::sampleVariant().ReadingText);
        QCOMPARE(text("Question3"), QStringLiteral("3)duration"));
        QCOMPARE(text("Task4ItemRec5"), QStringLiteral("why"));
    }

    void startRefused_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("packRel");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("caption");
        QTest::newRow("not in any pack") << false << "" << false << "Ошибка запуска тестирования";
        QTest::newRow("listed without a path") << true << "" << false << "Ошибка запуска тестирования";
        QTest::newRow("pack file missing")
            << true << "Variants\\EGE\\Pack9\\9.vrfp" << false << "Ошибка запуска тестирования";
        QTest::newRow("unreadable variant")
            << true << "Variants\\EGE\\Pack1\\1.vrfp" << true << "Ошибка чтения варианта";
    }
    void startRefused()
    {
        QFETCH(bool, listed);
        QFETCH(QString, packRel);
        QFETCH(bool, throws);
        QFETCH(QString, caption);
        setupForm();
        st->variants.packRel = listed ? std::optional<QString>(packRel) : std::nullopt;
        st->variants.variantThrows = throws;
        f->startExam();
        QCOMPARE(st->errors.size(), 1);
        QVERIFY2(st->errors[0].startsWith(caption + QLatin1Char('|')), qPrintable(st->errors[0]));
        QVERIFY(st->errors[0].contains(QStringLiteral("Вариант 1")));
        QCOMPARE(page(), int(PagePreStart));
        QVERIFY(!f->exam()->isRunning() && !st->clock->isActive());
        QVERIFY(!QFileInfo::exists(RecordsRoot(st->prData())));
        QVERIFY(f->clockImage()->isHidden());
    }

    // Each phase: the countdown before it, its page, display, bar and header,
    // a display that runs down to 00:00 and the end on that very tick.
    void phases_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("countdownPrompt");
        QTest::addColumn<QString>("beginLog");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("answerHeader");
        QTest::newRow("1 task 1 preparation") << 1 << "prompt:Sound/Ready to Start.wav" << "prompt:Sound/Task1.wav" << "Task 1" << "Answer 01:30";
        QTest::newRow("2 task 1 answer") << 2 << "prompt:Sound/Start speaking.wav" << "rec:Answer1.wav" << "Task 1" << "Answer 01:30";
        QTest::newRow("3 task 2 preparation") << 3 << "" << "prompt:Sound/Task2.wav" << "Task 2" << "Answer 01:42";
        QTest::newRow("4 task 2 answer") << 4 << "prompt:Sound/Start speaking.wav" << "prompt:Sound/question1.wav,rec:Answer2.wav" << "Task 2" << "Answer 01:42";
        QTest::newRow("5 task 3 preparation") << 5 << "" << "prompt:Sound/Task3.wav" << "Task 3" << "Answer 02:00";
        QTest::newRow("6 task 3 answer") << 6 << "prompt:Sound/Start speaking.wav" << "rec:Answer3.wav" << "Task 3" << "Answer 02:00";
        QTest::newRow("7 task 4 preparation") << 7 << "" << "prompt:Sound/Task4.wav" << "Task 4" << "Answer 02:00";
        QTest::newRow("8 task 4 answer") << 8 << "prompt:Sound/Start speaking.wav" << "rec:Answer4.wav" << "Task 4" << "Answer 02:00";
    }
    void phases()
    {
        QFETCH(int, n);
        QFETCH(QString, countdownPrompt);
        QFETCH(QString, beginLog);
        QFETCH(QString, header);
        QFETCH(QString, answerHeader);
        setupForm();
        start();
        // run to the countdown before phase n
        for (int i = 0; i < 2000 && !(f->state().numTask() == n && inCountdown()); ++i)
            QVERIFY(tick());
        QCOMPARE(page(), int(PageCountdown));
        QCOMPARE(text("Label13"), QStringLiteral("05"));
        QCOMPARE(f->headerTitle()->text(), header);
        QCOMPARE(f->answerTime()->text(), answerHeader);
        st->take();
        const QStringList digits = {"04", "03", "02", "01", "00"};
        for (const QString &d : digits) {
            QVERIFY(tick());
            QCOMPARE(text("Label13"), d);
            QCOMPARE(page(), int(PageCountdown));
            // the prompt sounds on the tick that finds "03"
            QCOMPARE(st->log.join(QLatin1Char(',')), d == QLatin1String("04") || d == QLatin1String("03")
                         ? QString() : countdownPrompt);
        }
        st->take();
        QVERIFY(tick()); // the sixth tick begins the phase
        QVERIFY(inPhase());
        QCOMPARE(f->state().numTask(), n);
        QCOMPARE(st->take().join(QLatin1Char(',')), beginLog);
        QCOMPARE(page(), kPage[n]);
        QCOMPARE(display(kPage[n]), mmss(kLen[n]));
        QCOMPARE(bar(kPage[n])->maximum(), kLen[n]);
        QCOMPARE(bar(kPage[n])->value(), 0);
        QVERIFY(f->state().startTest());
        QCOMPARE(f->state().recording(), n % 2 == 0);
        for (int k = 1; k <= kLen[n]; ++k) {
            QVERIFY(tick());
            QCOMPARE(display(kPage[n]), mmss(kLen[n] - k));
            if (k < kLen[n]) {
                QCOMPARE(f->state().numTask(), n);
                QCOMPARE(bar(kPage[n])->value(), k);
            }
        }
        // ended on the tick that showed 00:00
        QVERIFY(!inPhase());
        QVERIFY(!f->state().recording());
        if (n % 2 == 0)
            QVERIFY(st->log.contains(QStringLiteral("stop")));
        if (n < 8) {
            QCOMPARE(f->state().numTask(), n + 1);
            QCOMPARE(page(), int(PageCountdown));
            QCOMPARE(text("Label13"), QStringLiteral("05"));
            QVERIFY(inCountdown());
        } else {
            QCOMPARE(page(), int(PageFinish));
            QVERIFY(!f->state().startTest());
            QVERIFY(!f->exam()->isRunning() && !st->clock->isActive());
        }
    }

    void wholeExamLength()
    {
        setupForm();
        start();
        int ticks = 0;
        while (page() != PageFinish) {
            QVERIFY(tick());
            ++ticks;
        }
        QCOMPARE(ticks, 792 + 8 * 6);
        const QStringList recs = st->log.filter(QStringLiteral("rec:"));
        QCOMPARE(recs, (QStringList{"rec:Answer1.wav", "rec:Answer2.wav", "rec:Answer3.wav", "rec:Answer4.wav"}));
        QCOMPARE(st->log.count(QStringLiteral("stop")), 4);
        QVERIFY(!st->log.contains(QStringLiteral("wrong root")));
    }

    void questionSwitches_data()
    {
        QTest::addColumn<int>("q");
        QTest::addColumn<QString>("at");
        for (int q = 2; q <= 5; ++q)
            QTest::addRow("question %d", q) << q << mmss(102 - 20 * (q - 1));
    }
    void questionSwitches()
    {
        QFETCH(int, q);
        QFETCH(QString, at);
        setupForm();
        start();
        QVERIFY(runToPhase(4));
        QCOMPARE(text("Label48"), QStringLiteral("Question 1."));
        QCOMPARE(text("Label49"), QStringLiteral("1)location"));
        QString before;
        while (display(PageTask2Rec) != at) {
            before = text("Label48");
            st->take();
            QVERIFY(tick());
        }
        QCOMPARE(before, QStringLiteral("Question %1.").arg(q - 1));
        QCOMPARE(text("Label48"), QStringLiteral("Question %1.").arg(q));
        QCOMPARE(text("Label49"), text(QStringLiteral("Question%1").arg(q)));
        QCOMPARE(st->take(), QStringList{QStringLiteral("prompt:Sound/question%1.wav").arg(q)});
    }

    void endAnswer_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("photo");
        QTest::addColumn<QString>("reply"); // No, Yes, YesLate
        QTest::addColumn<QString>("question");
        const QString next = QStringLiteral("Do you want to end your answer and more to the next task?");
        const QString fin = QStringLiteral("Do you want to end your answer and finish the examination?");
        QTest::newRow("task 1, No") << 2 << 0 << "No" << next;
        QTest::newRow("task 1, Yes") << 2 << 0 << "Yes" << next;
        QTest::newRow("task 1, Yes late") << 2 << 0 << "YesLate" << next;
        QTest::newRow("task 3 chosen photo, Yes") << 6 << 2 << "Yes" << next;
        QTest::newRow("task 3 all photos, Yes") << 6 << 0 << "Yes" << next;
        QTest::newRow("task 3, Yes late") << 6 << 1 << "YesLate" << next;
        QTest::newRow("task 4, No") << 8 << 0 << "No" << fin;
        QTest::newRow("task 4, Yes") << 8 << 0 << "Yes" << fin;
        QTest::newRow("task 4, Yes late") << 8 << 0 << "YesLate" << fin;
    }
    void endAnswer()
    {
        QFETCH(int, phase);
        QFETCH(int, photo);
        QFETCH(QString, reply);
        QFETCH(QString, question);
        setupForm();
        start();
        if (photo) {
            QVERIFY(runToPhase(5));
            f->choosePhoto(photo);
        }
        QVERIFY(runToPhase(phase));
        for (int i = 0; i < 10; ++i)
            QVERIFY(tick());
        const int onPage = page();
        QCOMPARE(onPage, phase == 6 ? (photo ? int(PageTask3Rec) : int(PageT3RecFullPic)) : kPage[phase]);
        if (reply == QLatin1String("No")) {
            st->dialogs.answer = [] { return false; };
        } else if (reply == QLatin1String("YesLate")) {
            // the clock runs on while the box is open, past the end of the
            // answer and into the next phase
            st->dialogs.answer = [this, phase] {
                for (int i = 0; i < 2000; ++i) {
                    if (phase == 8 ? page() == PageFinish : (f->state().numTask() == phase + 1 && inPhase()))
                        break;
                    tick();
                }
                return true;
            };
        }
        st->take();
        const int startsBefore = st->clock->starts();
        QPushButton *b = f->findChild<QPushButton *>(QStringLiteral("EndAnswer%1").arg(onPage));
        QVERIFY(b);
        b->click();
        QCOMPARE(st->questions, QStringList{QStringLiteral("Confirm|") + question});
        if (reply == QLatin1String("No")) {
            QCOMPARE(f->state().numTask(), phase);
            QVERIFY(f->state().recording() && inPhase());
            QVERIFY(!st->log.contains(QStringLiteral("stop")));
            QVERIFY(tick());
            QCOMPARE(display(phase == 6 ? int(PageTask3Rec) : kPage[phase]), mmss(kLen[phase] - 11));
        } else if (reply == QLatin1String("Yes")) {
            QCOMPARE(st->log.count(QStringLiteral("stop")), 1);
            QVERIFY(!f->state().recording() && !inPhase());
            if (phase == 8) {
                QCOMPARE(page(), int(PageFinish));
                QVERIFY(!f->state().startTest());
            } else {
                QCOMPARE(f->state().numTask(), phase + 1);
                QCOMPARE(page(), int(PageCountdown));
                QCOMPARE(text("Label13"), QStringLiteral("05"));
                QVERIFY(inCountdown());
                // the countdown's ticks are counted afresh from the early end
                QCOMPARE(st->clock->starts(), startsBefore + 1);
                QCOMPARE(f->headerTitle()->text(), QStringLiteral("Task %1").arg(phase / 2 + 1));
            }
        } else {
            // nothing further: the later phase runs on, the finish is not repeated
            QCOMPARE(st->log.count(QStringLiteral("stop")), 1);
            if (phase == 8) {
                QCOMPARE(page(), int(PageFinish));
            } else {
                QCOMPARE(f->state().numTask(), phase + 1);
                QVERIFY(inPhase());
                QCOMPARE(page(), kPage[phase + 1]);
                QCOMPARE(display(kPage[phase + 1]), mmss(kLen[phase + 1]));
            }
        }
    }

    // The real box, as the student meets it: English buttons under the
    // Russian translations of Qt's own texts, and gone with its answer.
    void examConfirmBox_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("action"); // Yes, No, Escape, TimeRunsOut
        QTest::newRow("task 1, Yes") << 2 << "Yes";
        QTest::newRow("task 1, No") << 2 << "No";
        QTest::newRow("task 1, Escape") << 2 << "Escape";
        QTest::newRow("task 1, time runs out") << 2 << "TimeRunsOut";
        QTest::newRow("task 4, time runs out") << 8 << "TimeRunsOut";
    }
    void examConfirmBox()
    {
        QFETCH(int, phase);
        QFETCH(QString, action);
        QTranslator ru;
        QVERIFY(ru.load(QStringLiteral("qt_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QVERIFY(QCoreApplication::installTranslator(&ru));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Да"));
        setupForm();
        st->dialogs.realBoxes = true;
        f->show();
        start();
        QVERIFY(runToPhase(phase));
        QVERIFY(tick());
        const int onPage = page();

        QStringList seen;
        bool stillOpenAfter = false;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                seen << QStringLiteral("no box");
                return;
            }
            seen << box->windowTitle();
            for (QAbstractButton *b : box->buttons())
                seen << b->text() + QLatin1Char('=')
                            + QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
            if (action == QLatin1String("Yes")) {
                box->findChild<QAbstractButton *>(QStringLiteral("ExamConfirmYes"))->click();
            } else if (action == QLatin1String("No")) {
                box->findChild<QAbstractButton *>(QStringLiteral("ExamConfirmNo"))->click();
            } else if (action == QLatin1String("Escape")) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                // the answer's clock runs out while the box waits
                for (int i = 0; i < 500 && f->state().numTask() == phase && page() != PageFinish; ++i)
                    tick();
                stillOpenAfter = box->isVisible();
                if (stillOpenAfter)
                    box->findChild<QAbstractButton *>(QStringLiteral("ExamConfirmYes"))->click();
            }
        });
        st->take();
        f->findChild<QPushButton *>(QStringLiteral("EndAnswer%1").arg(onPage))->click();
        QCoreApplication::removeTranslator(&ru);

        QCOMPARE(seen, (QStringList{QStringLiteral("Confirm"), QStringLiteral("&Yes=Yes"),
                                    QStringLiteral("&No=No")}));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!f->findChild<QMessageBox *>());
        const QStringList log = st->take();
        if (action == QLatin1String("Yes")) {
            QCOMPARE(log.count(QStringLiteral("stop")), 1);
            QVERIFY(phase == 8 ? page() == PageFinish : f->state().numTask() == phase + 1 && inCountdown());
        } else if (action == QLatin1String("TimeRunsOut")) {
            QVERIFY2(!stillOpenAfter, "the box outlived its answer");
            QCOMPARE(log.count(QStringLiteral("stop")), 1);
            if (phase == 8)
                QCOMPARE(page(), int(PageFinish));
            else
                QCOMPARE(f->state().numTask(), phase + 1);
        } else {
            QVERIFY(!log.contains(QStringLiteral("stop")));
            QCOMPARE(f->state().numTask(), phase);
            QVERIFY(f->state().recording() && inPhase());
        }
    }

    // Every screen a profile names is shown by a page of its own kind.
    void everyScreenHasItsPage_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("up to 2021") << int(ExamProfileId::Classic);
        QTest::newRow("from 2022") << int(ExamProfileId::Y2022);
    }
    void everyScreenHasItsPage()
    {
        QFETCH(int, format);
        const ExamProfile profile = ExamProfileFor(format);
        QVERIFY(!profile.phases.isEmpty());
        for (const ExamPhase &p : profile.phases) {
            for (const ExamScreen s : p.screens()) {
                const int page = PageOf(s);
                QVERIFY2(page >= PageTask1Prep && page < PageCount, qPrintable(QString::number(int(s))));
                QVERIFY(page != PageFinish);
            }
        }
        QCOMPARE(PageOf(ExamScreen::None), -1);
    }

    void photoChoice_data()
    {
        QTest::addColumn<int>("photo"); // 0: none chosen
        QTest::addColumn<int>("atTick");
        QTest::newRow("photo 1 at once") << 1 << 0;
        QTest::newRow("photo 2 in the last second") << 2 << 89;
        QTest::newRow("photo 3 halfway") << 3 << 45;
        QTest::newRow("no photo") << 0 << 0;
    }
    void photoChoice()
    {
        QFETCH(int, photo);
        QFETCH(int, atTick);
        setupForm();
        start();
        QVERIFY(runToPhase(5));
        for (int i = 0; i < atTick; ++i)
            QVERIFY(tick());
        const QColor colors[3] = {Qt::green, Qt::blue, Qt::yellow};
        auto colorOf = [this](const QString &name) {
            QLabel *l = label(name);
            return l->pixmap().isNull() ? QColor() : l->pixmap().toImage().pixelColor(l->pixmap().width() / 2, l->pixmap().height() / 2);
        };
        if (photo) {
            f->findChild<QPushButton *>(QStringLiteral("ButtonPhoto%1").arg(photo))->click();
            QCOMPARE(page(), int(PageT3Prep1pic));
            QCOMPARE(text("Label101"), QStringLiteral("Photo %1").arg(photo));
            QCOMPARE(colorOf("BigPhoto17"), colors[photo - 1]);
            QCOMPARE(display(PageT3Prep1pic), display(PageTask3Prep));
            // the first choice is final
            f->choosePhoto(photo % 3 + 1);
            QCOMPARE(text("Label101"), QStringLiteral("Photo %1").arg(photo));
            if (atTick < 89) {
                QVERIFY(tick());
                QCOMPARE(display(PageT3Prep1pic), mmss(89 - atTick));
                QCOMPARE(bar(PageT3Prep1pic)->value(), atTick + 1);
            }
        }
        QVERIFY(runToPhase(6));
        if (photo) {
            QCOMPARE(page(), int(PageTask3Rec));
            QCOMPARE(text("Label61"), QStringLiteral("Photo %1").arg(photo));
            QCOMPARE(colorOf("BigPhoto16"), colors[photo - 1]);
        } else {
            QCOMPARE(page(), int(PageT3RecFullPic));
            for (int i = 0; i < 3; ++i)
                QCOMPARE(colorOf(QStringLiteral("Photo18_%1").arg(i + 1)), colors[i]);
        }
        QVERIFY(tick());
        QCOMPARE(display(PageT3RecFullPic), QStringLiteral("01:59"));
        QCOMPARE(display(PageTask3Rec), QStringLiteral("01:59"));
        // photo buttons do nothing outside the preparation of task 3
        f->choosePhoto(1);
        QCOMPARE(f->state().numTask(), 6);
    }

    void finishAndSecondExam()
    {
        setupForm();
        st->recording.lengths = {5900, 60000, -1, 65000};
        start();
        QVERIFY(runToPhase(5));
        f->choosePhoto(2);
        QVERIFY(runToFinish());
        const QString firstRecDir = f->state().recDir();
        QCOMPARE(text("Label90"), QStringLiteral("00:05"));
        QCOMPARE(text("Label91"), QStringLiteral("01:00"));
        QCOMPARE(text("Label92"), QStringLiteral("--:--"));
        QCOMPARE(text("Label93"), QStringLiteral("01:05"));
        QCOMPARE(f->headerTitle()->text(), QStringLiteral("Нажмите кнопку \"Завершить\""));
        QVERIFY(f->preparationTime()->isHidden() && f->answerTime()->isHidden() && f->clockImage()->isHidden());
        QCOMPARE(text("Label94"), QStringLiteral("Вы можете прослушать свои ответы."));
        QVERIFY(st->log.contains(QStringLiteral("playback-timers-stop")));
        QCOMPARE(text("Label48"), QStringLiteral("Question 5."));

        f->findChild<QPushButton *>(QStringLiteral("Button20"))->click();
        QCOMPARE(page(), int(PageStart));
        QVERIFY(f->surnameEdit()->text().isEmpty() && f->firstNameEdit()->text().isEmpty() && f->classEdit()->text().isEmpty());
        QVERIFY(!f->nextButton()->isEnabled());
        QCOMPARE(f->headerTitle()->text(), QStringLiteral("Добро пожаловать в станцию записи ответов VemloЕГЭ"));
        QCOMPARE(text("Label90"), QStringLiteral("00:05")); // kept until the next finish
        QCOMPARE(f->variantList()->currentIndex(), 0);

        // the same student again, the same day
        fillIdentity();
        start();
        QCOMPARE(text("Label13"), QStringLiteral("05"));
        QVERIFY(f->state().recDir() != firstRecDir);
        QVERIFY(f->state().recDir().endsWith(QStringLiteral("/Иванов Иван (2)/")));
        QVERIFY(QFileInfo::exists(firstRecDir + QStringLiteral("Answer1.wav")));
        QVERIFY(runToPhase(4));
        QCOMPARE(text("Label48"), QStringLiteral("Question 1."));
        QCOMPARE(text("Label49"), QStringLiteral("1)location"));
        QVERIFY(runToPhase(6));
        QCOMPARE(page(), int(PageT3RecFullPic)); // no photo chosen this time
    }

    // A variant that does not carry a picture leaves the picture as it was;
    // its texts replace the old ones.
    void variantWithoutPicture()
    {
        setupForm();
        start();
        QVERIFY(runToFinish());
        f->findChild<QPushButton *>(QStringLiteral("Button20"))->click();
        st->adjustVariant = [](ExamVariant &v) {
            v.Task2Picture = QImage();
            v.Task3Photos[1] = QImage();
            v.ReadingText = QStringLiteral("Owls hunt at night.");
        };
        fillIdentity();
        start();
        auto colorOf = [this](const QString &name) {
            const QPixmap pm = label(name)->pixmap();
            return pm.isNull() ? QColor() : pm.toImage().pixelColor(pm.width() / 2, pm.height() / 2);
        };
        QCOMPARE(colorOf("Image2Prep"), QColor(Qt::red));
        QCOMPARE(colorOf("Image2Rec"), QColor(Qt::red));
        QCOMPARE(colorOf("Photo15_2"), QColor(Qt::blue));
        QCOMPARE(text("ReadingTextRec"), QStringLiteral("Owls hunt at night."));
    }

    // Pictures that are still decoding when the countdown starts: they reach
    // the pages by the countdown's end, and a broken one undoes the start
    // before phase 1, whether it is found during the countdown or at its end.
    void pendingPictures_data()
    {
        QTest::addColumn<bool>("broken");
        QTest::addColumn<bool>("doneEarly"); // the decoding ends during the countdown
        QTest::newRow("sound, done during the countdown") << false << true;
        QTest::newRow("sound, still decoding at its end") << false << false;
        QTest::newRow("broken, found during the countdown") << true << true;
        QTest::newRow("broken, found at its end") << true << false;
    }
    void pendingPictures()
    {
        QFETCH(bool, broken);
        QFETCH(bool, doneEarly);
        setupForm();
        struct Pending : PendingPictures {
            QImage pictures[6];
            QString why;
            int waits = 0;
            std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
            void whenDone(QObject *r, std::function<void()> done) override { waiting.push_back({r, done}); }
            void finish()
            {
                for (auto &[r, done] : waiting)
                    if (r)
                        QMetaObject::invokeMethod(r, done, Qt::QueuedConnection);
                waiting.clear();
            }
            void wait() override { ++waits; }
            QImage picture(int k) override { return pictures[k - 1]; }
            QString failure() override { return why; }
        };
        auto pending = std::make_shared<Pending>();
        const ExamVariant sample = FakeStation::sampleVariant();
        pending->pictures[0] = sample.Task2Picture;
        for (int i = 0; i < 3; ++i)
            pending->pictures[1 + i] = sample.Task3Photos[i];
        for (int i = 0; i < 2; ++i)
            pending->pictures[4 + i] = sample.Task4Photos[i];
        if (broken)
            pending->why = QStringLiteral("изображение 4 не является рисунком JPEG");
        st->adjustVariant = [pending](ExamVariant &v) {
            v.Task2Picture = QImage();
            for (QImage &i : v.Task3Photos)
                i = QImage();
            for (QImage &i : v.Task4Photos)
                i = QImage();
            v.pendingPictures = pending;
        };
        const QString title = f->headerTitle()->text();
        start();
        QVERIFY(label("Image2Prep")->pixmap().isNull()); // nothing before the decoding ends
        QVERIFY(tick());
        const QString rec = f->state().recDir();
        if (doneEarly) {
            pending->finish();
            QCoreApplication::processEvents();
            // taken in as soon as the decoding ends
            QCOMPARE(label("Image2Prep")->pixmap().isNull(), broken);
        }
        if (broken && doneEarly) {
            QVERIFY(!inCountdown());
        } else {
            QVERIFY(inCountdown());
            const int waited = pending->waits;
            for (int i = 0; i < 10 && inCountdown(); ++i)
                QVERIFY(tick() || broken);
            // the countdown's end waits for a decoding still running
            QCOMPARE(pending->waits, waited + (doneEarly ? 0 : 1));
        }
        if (broken) {
            QCOMPARE(st->errors.size(), 1);
            QCOMPARE(st->errors[0], QStringLiteral("Ошибка чтения варианта|Не удалось прочитать вариант "
                                                   "\"Вариант 1\": изображение 4 не является рисунком JPEG"));
            QCOMPARE(page(), int(PagePreStart));
            QVERIFY(!f->exam()->isRunning() && !st->clock->isActive());
            QVERIFY(!f->state().startTest());
            QVERIFY(!QFileInfo::exists(rec)); // the attempt's empty folder is gone
            QVERIFY(f->clockImage()->isHidden() && f->preparationTime()->isHidden() && f->answerTime()->isHidden());
            QCOMPARE(f->headerTitle()->text(), title);
            QVERIFY(!st->take().contains(QStringLiteral("rec:Answer1.wav")));
            // a later start with sound pictures goes ahead
            pending->why.clear();
            start();
            pending->finish();
            QVERIFY(runToPhase(1));
        } else {
            QVERIFY(st->errors.isEmpty());
            QCOMPARE(f->state().numTask(), 1);
            QVERIFY(inPhase());
        }
        const QPixmap ad = label("Image2Prep")->pixmap();
        QVERIFY(!ad.isNull());
        QCOMPARE(ad.toImage().pixelColor(ad.width() / 2, ad.height() / 2), QColor(Qt::red));
        // labels of one size share one pixmap
        QCOMPARE(label("Image2Rec")->pixmap().cacheKey(), ad.cacheKey());
        QCOMPARE(label("Photo15_3")->pixmap().cacheKey(), label("Photo18_3")->pixmap().cacheKey());
    }

    void melody_data()
    {
        QTest::addColumn<QString>("music");
        QTest::addColumn<bool>("plays");
        QTest::newRow("no melody") << "0" << true;
        QTest::newRow("melody 2") << "2" << true;
        QTest::newRow("melody 3 cannot play") << "3" << false;
    }
    void melody()
    {
        QFETCH(QString, music);
        QFETCH(bool, plays);
        setupForm(music);
        st->audio.melodyPlays = plays;
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        auto space = [this] { QTest::keyClick(f->windowHandle(), Qt::Key_Space); };
        // space outside the exam does nothing
        space();
        start();
        space();
        QVERIFY(st->take().filter(QStringLiteral("melody")).isEmpty());
        QVERIFY(runToPhase(1));
        QVERIFY(f->state().startTest());
        const QStringList started = st->take().filter(QStringLiteral("melody"));
        if (music == QLatin1String("0")) {
            QVERIFY(started.isEmpty());
            QVERIFY(!f->state().musicPlay());
            space();
            space();
            QVERIFY(st->take().filter(QStringLiteral("melody")).isEmpty());
        } else {
            const QString file = QStringLiteral("melody:Music/%1.mp3").arg(music);
            QCOMPARE(started, QStringList{file});
            QCOMPARE(f->state().musicPlay(), plays);
            if (plays) {
                space();
                QCOMPARE(st->take(), QStringList{QStringLiteral("melody-stop")});
                QVERIFY(!f->state().musicPlay());
                space();
                QCOMPARE(st->take(), QStringList{file});
                QVERIFY(f->state().musicPlay());
            }
        }
        QVERIFY(runToFinish());
        QCOMPARE(st->log.count(QStringLiteral("melody-stop")), music != QLatin1String("0") && plays ? 1 : 0);
        QVERIFY(!f->state().musicPlay());
        st->take();
        space(); // on the finish page
        QVERIFY(st->take().filter(QStringLiteral("melody")).isEmpty());
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("folderKept");
        QTest::newRow("first countdown") << "countdown" << true << false << true << true;
        QTest::newRow("answer, No") << "answer" << false << true << false << true;
        QTest::newRow("answer, Yes") << "answer" << true << true << true << false;
        // the finished attempt's answers are complete: they stay
        QTest::newRow("finished while asking, Yes") << "late" << true << true << true << true;
    }
    void cancel()
    {
        QFETCH(QString, when);
        QFETCH(bool, yes);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QFETCH(bool, folderKept);
        setupForm();
        // an earlier attempt of the same student, with a read-only answer
        const QString classDir = RecordsRoot(st->prData()) + QLatin1Char('/') + RecordsDateName(QDate::currentDate())
            + QStringLiteral("/11А/");
        QVERIFY(QDir().mkpath(classDir + QStringLiteral("Иванов Иван")));
        QFile old(classDir + QStringLiteral("Иванов Иван/Answer1.wav"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
        old.close();
        old.setPermissions(QFile::ReadOwner);
        QVERIFY(QDir().mkpath(classDir + QStringLiteral("Петров Пётр")));

        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        start();
        const QString recDir = f->state().recDir();
        QVERIFY(recDir.endsWith(QStringLiteral("Иванов Иван (2)/")));
        if (when != QLatin1String("countdown")) {
            QVERIFY(runToPhase(2));
            QVERIFY(tick());
        }
        if (when == QLatin1String("late"))
            st->dialogs.answer = [this] {
                runToFinish();
                return true;
            };
        else
            st->dialogs.answer = [yes] { return yes; };
        if (when != QLatin1String("countdown")) // the current answer is read-only
            QVERIFY(QFile::setPermissions(recDir + QStringLiteral("Answer1.wav"), QFile::ReadOwner));
        st->take();
        const bool result = f->close();
        QCOMPARE(result, closed);
        QCOMPARE(!st->questions.isEmpty(), asked);
        if (asked)
            QCOMPARE(st->questions.first(),
                     QStringLiteral("Подтверждение выхода из программы|Вы действительно хотите отменить тестирование?"));
        QCOMPARE(QFileInfo::exists(recDir), folderKept);
        if (when == QLatin1String("answer") && yes)
            QCOMPARE(st->log.count(QStringLiteral("stop")), 1);
        if (!closed) {
            QVERIFY(f->state().recording() && inPhase());
        }
        // nothing else in the class folder is touched
        QVERIFY(QFileInfo::exists(classDir + QStringLiteral("Иванов Иван/Answer1.wav")));
        QVERIFY(QFileInfo(classDir + QStringLiteral("Петров Пётр")).isDir());
    }

    // Before "Start Test" the student sees which exam the chosen variant
    // trains, and the instruction pages describe its tasks.
    void formatBeforeStart()
    {
        st = std::make_unique<FakeStation>();
        st->variants.format = [](const QString &name) { return name == QStringLiteral("Вариант 2") ? 2 : 1; };
        st->form = st->window();
        f = st->form.get();
        f->variantList()->addItems({QStringLiteral("Вариант 1"), QStringLiteral("Вариант 2")});
        QCOMPARE(text("LabelFormat"), QStringLiteral("Формат экзамена: ЕГЭ до 2022 года"));
        QCOMPARE(text("InstrText7_1"), QStringLiteral("Вам предлагается выбрать одну из трёх фотографий и описать её"));
        QVERIFY(label("InstrText5_2")->isHidden());
        f->variantList()->setCurrentIndex(1);
        QCOMPARE(text("LabelFormat"), QStringLiteral("Формат экзамена: ЕГЭ с 2022 года"));
        QCOMPARE(text("LabelPreStartFormat"), text("LabelFormat"));
        QVERIFY(text("InstrText7_1").startsWith(QStringLiteral("Интервью")));
        QVERIFY(!label("InstrText5_2")->isHidden());
        QCOMPARE(f->variantList()->itemData(1, Qt::ToolTipRole).toString(), text("LabelFormat"));
        f->variantList()->setCurrentIndex(0);
        QCOMPARE(text("InstrText7_1"), QStringLiteral("Вам предлагается выбрать одну из трёх фотографий и описать её"));
        QVERIFY(label("InstrText5_2")->isHidden());
    }

    // The format line is hidden while no variant names a format, and the
    // start page around it stays where it is whether it shows or not.
    void formatLineKeepsThePage()
    {
        st = std::make_unique<FakeStation>();
        st->variants.format = [](const QString &) { return 2; };
        st->form = st->window(MainWindow::PageBuilding::StartPageFirst);
        f = st->form.get();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QLabel *line = label("LabelFormat");
        QVERIFY(line && line->isHidden());
        auto place = [this](const char *name) {
            auto *w = f->findChild<QWidget *>(QLatin1String(name));
            return w ? w->mapTo(f, QPoint(0, 0)) : QPoint(-1, -1);
        };
        const QList<const char *> around{"Memo1", "GroupBox1", "GroupBox2", "ComboBox1", "SpeedButton4", "Button5"};
        QList<QPoint> before;
        for (const char *name : around)
            before << place(name);

        f->variantList()->addItems({QStringLiteral("Вариант 1")});
        QCOMPARE(line->text(), QStringLiteral("Формат экзамена: ЕГЭ с 2022 года"));
        QVERIFY(line->isVisible());
        QApplication::processEvents(); // the layout takes the line in
        QVERIFY(line->height() > 0);
        QVERIFY(line->geometry().top() >= f->findChild<QWidget *>(QStringLiteral("GroupBox2"))->geometry().bottom());
        for (qsizetype i = 0; i < around.size(); ++i)
            QCOMPARE(place(around[i]), before[i]);

        f->variantList()->clear();
        QVERIFY(line->isHidden());
        QApplication::processEvents();
        for (qsizetype i = 0; i < around.size(); ++i)
            QCOMPARE(place(around[i]), before[i]);
    }

    // An exam of the format from 2022 through the window: headers, pages,
    // prompts, the interview's questions heard from the variant, End Answer
    // only on tasks 1 and 4; then a classic exam shows the classic pages again.
    void exam2022()
    {
        setupForm();
        // answer lengths, and the interview questions' lengths: 3, 4 and 5 s
        // heard for questions 1, 3 and 4 (2 s, 3 s, 4 s rounded up, plus one)
        st->recording.lengths = {2000, 60000, 3000, 4000};
        const QStringList questions = {"What do you read?", "Why?", "Where?", "When?", "With whom?"};
        st->adjustVariant = [questions](ExamVariant &v) {
            v.Format = 2;
            v.Task2Questions = {"place", "time", "price", "contact", ""};
            v.Task3Text = QStringLiteral("You are taking part in an interview.");
            v.Task3Items = {"", "", "", "", ""};
            v.InterviewQuestions = questions;
            v.InterviewAudio = {QByteArray("RIFF1"), QByteArray(), QByteArray("RIFF3"), QByteArray("RIFF4"), QByteArray()};
            v.Task4Items = {"choice", "first photo", "second photo", "opinion", ""};
        };
        // a question recording of an earlier variant must not be played
        QFile stale(f->state().tmp() + QStringLiteral("Interview2.wav"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("old");
        stale.close();
        QStringList all; // everything taken from the log
        auto take = [&] {
            const QStringList t = st->take();
            all += t;
            return t;
        };
        start();
        QVERIFY(QFileInfo::exists(f->state().tmp() + QStringLiteral("Interview1.wav")));
        QVERIFY(!QFileInfo::exists(f->state().tmp() + QStringLiteral("Interview2.wav")));
        QVERIFY(!label("Question4")->isHidden() && label("Question5")->isHidden());
        QVERIFY(!label("Task4ItemRec4")->isHidden() && label("Task4ItemRec5")->isHidden());
        QVERIFY(text("Task4NoteRec").contains(QStringLiteral("3 minutes")));

        struct Row {
            int page, length;
            QString begin, header, prep, answer;
        };
        const QList<Row> rows = {
            {PageTask1Prep, 90, "prompt:Sound/Task1-2022.wav", "Task 1", "Preparation 01:30", "Answer 01:30"},
            {PageTask1Rec, 90, "rec:Answer1.wav", "Task 1", "Preparation 01:30", "Answer 01:30"},
            {PageTask2Prep, 90, "prompt:Sound/Task2-2022.wav", "Task 2", "Preparation 01:30", "Answer 4 × 00:20"},
            {PageTask2Rec, 88, "prompt:Sound/question1.wav,rec:Answer2.wav", "Task 2", "Preparation 01:30",
             "Answer 4 × 00:20"},
            {PageInterview, 15 + 43 + 43 + 44 + 45 + 43, "prompt:Sound/Task3-2022.wav,rec:Answer3.wav", "Task 3",
             "No preparation", "Answer 5 × 00:40"},
            {PageTask4Prep, 150, "prompt:Sound/Task4-2022.wav", "Task 4", "Preparation 02:30", "Answer 03:00"},
            {PageTask4Rec, 180, "rec:Answer4.wav", "Task 4", "Preparation 02:30", "Answer 03:00"}};
        for (int n = 1; n <= rows.size(); ++n) {
            const Row &r = rows[n - 1];
            for (int i = 0; i < 2000 && !(f->state().numTask() == n && inCountdown()); ++i)
                QVERIFY(tick());
            QCOMPARE(f->headerTitle()->text(), r.header);
            QCOMPARE(f->preparationTime()->text(), r.prep);
            QCOMPARE(f->answerTime()->text(), r.answer);
            for (int i = 0; i < 5; ++i)
                QVERIFY(tick());
            take();
            QVERIFY(tick());
            QCOMPARE(take().join(QLatin1Char(',')), r.begin);
            QCOMPARE(page(), r.page);
            QCOMPARE(display(r.page), mmss(r.length));
            QCOMPARE(bar(r.page)->maximum(), r.length);
            // End Answer on the answers of tasks 1 and 4 only
            QPushButton *end = f->findChild<QPushButton *>(QStringLiteral("EndAnswer%1").arg(r.page));
            QCOMPARE(end != nullptr && end->isVisibleTo(f->page(r.page)),
                     r.page == PageTask1Rec || r.page == PageTask4Rec);
            if (r.page == PageTask2Rec) {
                QCOMPARE(text("Label48"), QStringLiteral("Question 1."));
                QCOMPARE(text("Label49"), QStringLiteral("1)place"));
                for (int i = 0; i < 22; ++i)
                    QVERIFY(tick());
                QCOMPARE(take(), QStringList{QStringLiteral("prompt:Sound/question2.wav")});
                QCOMPARE(text("Label48"), QStringLiteral("Question 2."));
            }
            if (r.page == PageInterview) {
                // each question is played when its turn comes: its recording
                // from the scratch folder, or the player's beep with its text
                const int at[5] = {15, 58, 101, 145, 190};
                int t = 0;
                for (int q = 1; q <= 5; ++q) {
                    while (t < at[q - 1]) {
                        QVERIFY(tick());
                        ++t;
                    }
                    QCOMPARE(take(), QStringList{QStringLiteral("prompt:Interview%1.wav").arg(q)});
                    QCOMPARE(text("InterviewHeading"), QStringLiteral("Question %1.").arg(q));
                    const bool heard = q != 2 && q != 5;
                    QCOMPARE(text("InterviewQuestion"), heard ? QString() : questions[q - 1]);
                    QCOMPARE(text("InterviewNote"), QStringLiteral("Listen to the question."));
                    QVERIFY(f->state().recording());
                }
            }
        }
        QVERIFY(runToFinish());
        take();
        QCOMPARE(all.filter(QStringLiteral("rec:")),
                 (QStringList{"rec:Answer1.wav", "rec:Answer2.wav", "rec:Answer3.wav", "rec:Answer4.wav"}));
        QCOMPARE(all.count(QStringLiteral("stop")), 4);
        QVERIFY(!all.contains(QStringLiteral("wrong root")));
        QCOMPARE(text("Label90"), QStringLiteral("00:02"));
        QCOMPARE(text("Label91"), QStringLiteral("01:00"));

        // the next variant is a classic one
        f->findChild<QPushButton *>(QStringLiteral("Button20"))->click();
        st->adjustVariant = nullptr;
        fillIdentity();
        start();
        QCOMPARE(f->answerTime()->text(), QStringLiteral("Answer 01:30"));
        QVERIFY(!label("Question5")->isHidden() && !label("Task4ItemRec5")->isHidden());
        QVERIFY(text("Task4NoteRec").contains(QStringLiteral("2 minutes")));
        int ticks = 0;
        while (page() != PageFinish) {
            QVERIFY(tick());
            ++ticks;
        }
        QCOMPARE(ticks, 792 + 8 * 6);
    }

    // The clocks on real timer messages, at a short tick.
    void wholeExamOnTimers()
    {
        qputenv("VEMLO_TICK_MS", "1");
        setupForm(QStringLiteral("1"), true);
        qputenv("VEMLO_TICK_MS", "3600000");
        auto *clock = qobject_cast<TimerExamClock *>(f->exam()->clock());
        QVERIFY(clock);
        QCOMPARE(clock->tickMs(), 1);
        QVERIFY(clock->timer()->timerType() == Qt::PreciseTimer);
        f->startExam();
        QVERIFY(clock->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(PageFinish), 60000);
        QCOMPARE(st->log.filter(QStringLiteral("rec:")).size(), 4);
        QCOMPARE(st->log.count(QStringLiteral("stop")), 4);
        QVERIFY(st->log.contains(QStringLiteral("melody:Music/1.mp3")));
        QVERIFY(!clock->isActive() && !f->exam()->isRunning());
    }

    // A recording problem is told in a box that leaves the exam clock
    // running, and in a line on the page; the next answer clears the line.
    void recordingProblemLeavesClockRunning()
    {
        qputenv("VEMLO_TICK_MS", "1");
        setupForm(QStringLiteral("0"), true);
        qputenv("VEMLO_TICK_MS", "3600000");
        f->startExam();
        QTRY_VERIFY_WITH_TIMEOUT(f->state().recording(), 20000);
        const QString text = QStringLiteral("Не удалось записать ответ 1: на диске нет места. Сохранено 00:06.");
        f->showRecordingProblem(text);
        f->showRecordingNote(text);
        auto *box = f->findChild<QMessageBox *>(QStringLiteral("RecordingProblem"));
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(), text);
        QVERIFY(!QApplication::activeModalWidget());
        auto *note = f->pageStack()->currentWidget()->findChild<QLabel *>(QStringLiteral("RecordingNote"));
        QVERIFY(note && !note->isHidden());
        QCOMPARE(note->text(), text);
        // With the box still open the exam runs on to its end.
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(PageFinish), 60000);
        QVERIFY(box->isVisible());
        f->showRecordingNote(QString());
        QVERIFY(note->isHidden());
        box->close();
    }
};

QTEST_MAIN(TestExam)
#include "tst_exam.moc"
