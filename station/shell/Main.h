#pragma once
// Main window of the station: start page, wizard, timed exam, finish page.

#include "AnswerRecording.h"
#include "AttemptFeedback.h"
#include "AttemptKeeping.h"
#include "ContentSync.h"
#include "ExamAudio.h"
#include "ExamProfile.h"
#include "ExamVariant.h"
#include "SoundService.h"
#include "StationDialogs.h"
#include "StationHelp.h"
#include "StationParts.h"
#include "StationState.h"
#include "VariantStore.h"

#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QToolButton;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QFrame;
class ExamEngine;
class ExamClock;
class ExamConfirmBox;
class ExamPage;
class StationDialogs;
struct ExamProfile;
namespace vemlo::reading {
class ReadingCheckJob;
struct ReadingReport;
}

// Caption by which the uninstaller recognises a running station.
inline constexpr const char *kMainCaption = "VemloЕГЭ English Персональный 1.2";
inline constexpr const char *kAppTitle = "Станция записи ответов VemloЕГЭ English Персональная версия";

// Page indices of the page stack.
enum Page {
    PageStart = 0, PageSound = 1, PageMusic = 2, PageCountdown = 3, PageInstr = 4,
    PageTask1Info = 5, PageTask2Info = 6, PageTask3Info = 7, PageTask4Info = 8,
    PageClosing = 9, PagePreStart = 10, PageTask1Prep = 11, PageTask1Rec = 12,
    PageTask2Prep = 13, PageTask2Rec = 14, PageTask3Prep = 15, PageTask3Rec = 16,
    PageT3Prep1pic = 17, PageT3RecFullPic = 18, PageTask4Prep = 19, PageFinish = 20,
    PageTask4Rec = 21, PageInterview = 22, PageCount = 23
};

// The page that shows a screen of the exam; -1 for none.
constexpr int PageOf(ExamScreen screen)
{
    switch (screen) {
    case ExamScreen::Task1Prep: return PageTask1Prep;
    case ExamScreen::Task1Answer: return PageTask1Rec;
    case ExamScreen::Task2Prep: return PageTask2Prep;
    case ExamScreen::Task2Answer: return PageTask2Rec;
    case ExamScreen::Task3Prep: return PageTask3Prep;
    case ExamScreen::Task3PrepChosen: return PageT3Prep1pic;
    case ExamScreen::Task3AnswerAllPhotos: return PageT3RecFullPic;
    case ExamScreen::Task3Answer: return PageTask3Rec;
    case ExamScreen::Task4Prep: return PageTask4Prep;
    case ExamScreen::Task4Answer: return PageTask4Rec;
    case ExamScreen::Interview: return PageInterview;
    case ExamScreen::None: break;
    }
    return -1;
}

// Loads Tahoma (Wine's metric-compatible face) or falls back to DejaVu Sans;
// returns the family to use.
QString LoadStationFont();

// The main window's first size on a screen with this much room: the pages'
// designed size where it fits, else the room (the pages then scroll).
QSize StationWindowSize(QSize available);

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // What the constructor builds: every page, or the start page alone with
    // the others built right after the window's first paint (the program's
    // start: the window comes up sooner), before the start-up sequence.
    enum class PageBuilding { AllPages, StartPageFirst };

    // The station's private temporary folder, for QTemporaryDir.
    static QString StationTempDirPattern();

    // The parts (sound, variants, network, ...) come from `parts` right
    // after the first paint, before the start-up sequence; an action that
    // needs them earlier has them built then. dialogs null: the window's
    // own boxes and file dialogs (WidgetDialogs); else taken as they are.
    // prDataDir empty: DefaultPrDataDir(). tmpDir empty: a private 0700
    // folder (StationTempDirPattern()) is made and removed with the window.
    explicit MainWindow(StationPartsFactory &parts, StationDialogs *dialogs = nullptr,
                        const QString &prDataDir = QString(), const QString &tmpDir = QString(),
                        QWidget *parent = nullptr, PageBuilding building = PageBuilding::AllPages);
    ~MainWindow() override;

    // The folders and the exam's progress.
    const StationState &state() const { return m_state; }
    QString dataDir() const;        // PrDataDir + "/VemloEGEPersonal/"
    QString settingsFile() const;   // dataDir() + "setting.ini"

    // The stack of pages and the index of the page in view.
    QStackedWidget *pageStack() const { return m_pageStack; }
    int currentPage() const;
    // ---- controls other parts work with ----
    // the start page's: who takes the exam, the variant list, its view
    // button ("Посмотреть вариант") and "Далее >>"
    QLineEdit *surnameEdit() const;
    QLineEdit *firstNameEdit() const;
    QLineEdit *classEdit() const;
    QComboBox *variantList() const;
    QToolButton *viewVariantButton() const;
    QPushButton *nextButton() const;
    // the header over the pages: its title, and during an exam its clock
    // picture and the task's preparation and answer times
    QLabel *headerTitle() const;
    QLabel *clockImage() const;
    QLabel *preparationTime() const;
    QLabel *answerTime() const;

    QWidget *page(int index) const; // null for a page not made yet
    static QString pageCaption(int index);
    // Place a panel of another part into a page area: the "Звук" device
    // panel, the "Музыка" melody panel and the finish page's answer rows.
    void setSoundPanel(QWidget *panel);
    void setMelodyPanel(QWidget *panel);
    void setAnswerRowsPanel(QWidget *panel);
    // The level gauge of the page in view (Gauge1 lives in the sound panel).
    QProgressBar *gauge(const QString &name) const;
    // Feed of the level meter: routes to the named gauge.
    void showLevel(const QString &gaugeName, int level);

    // A problem with the answer being recorded (write failed, microphone
    // gone): a box that does not stop the exam clock (object name
    // "RecordingProblem").
    void showRecordingProblem(const QString &text);
    // A line under the page in view (object name "RecordingNote"); an empty
    // text clears the line on every page.
    void showRecordingNote(const QString &text);

    // Tick of the exam clock (VEMLO_TICK_MS, default 1000).
    // The largest area picture k (1..6) is shown in on the exam pages: a
    // picture decoded to fit it loses nothing on screen.
    QSize pictureBox(int k) const;
    static int tickInterval();

    // The timed exam. The window draws what it reports.
    ExamEngine *exam() const { return m_exam; }
    // Replaces the exam clock (taken over); only between exams.
    void setExamClock(ExamClock *clock);
    // Profile of the variant selected in the list (classic when unknown).
    const ExamProfile &selectedProfile() const;
    // Name of the level gauge on an answer page, empty for other pages.
    QString levelGaugeOnPage(int pageIndex) const;
    // What the student learns from the attempt: warnings after answers, the
    // summary at the finish.
    const AttemptFeedback &feedback() const { return m_feedback; }
    // Saves the finished attempt for the teacher (finish page button).
    void saveBundle();
    // The reading-aloud check of answer 1 runs in the background from the
    // end of that answer until its result is in; leaving the finish page, a
    // new exam or closing the window cancels it.
    bool readingCheckRunning() const;
    // The text of task 1 with the words not heard marked (finish page button).
    void showReadingText();
    // Saves an attempt picked from the records (start page button).
    void saveRecordsBundle();

    // Line under the clock of an answer page for remarks on the answer.
    QLabel *statusNote(int pageIndex) const;

    // ---- handlers ----
    // The start-up sequence, once the window has been painted: the parts are
    // built, then the sound devices, the level meter, the variant list and
    // the update check.
    void runStartup();
    void goNext();        // "Далее >>" of the start page
    void startExam();     // "Start Test"
    void returnToStart(); // "Завершить"
    void openRecords();   // "Открыть записи ответов"
    void endAnswer(int pageIndex);
    void choosePhoto(int n);
    void ToggleMelody();  // the space bar during an exam

signals:
    void startupFinished();
    // The station cannot go on (a fatal sound error was told): the program
    // ends with this exit code.
    void exitRequested(int code);
    // An answer file is complete (its recording stopped): task 1..4, full path.
    void answerFileFinished(int task, const QString &file);

protected:
    void showEvent(QShowEvent *) override;
    void changeEvent(QEvent *) override;
    void closeEvent(QCloseEvent *) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    struct Ui;
    std::unique_ptr<Ui> ui;
    StationPartsFactory &m_factory;
    std::unique_ptr<StationDialogs> m_ownDialogs;
    StationDialogs *m_dialogs = nullptr;
    std::unique_ptr<StationParts> m_parts;
    bool m_partsBuilt = false;
    // The parts, built on the first call; null when they could not be.
    StationParts *parts();
    // The parts' services; only once parts() has given parts.
    StationServices services();
    // Before the window's widgets go: an answer still being completed is
    // finished by the parts (nothing without them).
    void finishAnswers();
    StationState m_state;
    QStackedWidget *m_pageStack = nullptr;
    bool m_shown = false;
    bool m_closed = false;
    int m_music = 0;
    int m_selectedFormat = 1;
    ExamEngine *m_exam = nullptr;
    AttemptFeedback m_feedback;
    QMap<QString, qint64> m_timeLeftMs; // answer file -> time left when it ended
    int m_measuring = 0;                // answers whose figures are still to come
    bool m_summaryPending = false;      // the finish waits for them
    int m_attempt = 0;                  // counts exams, so late figures of an old one are dropped
    QString m_readingText;              // task 1 text of the variant being taken
    QString m_readingHtml;              // that text with the words not heard marked
    // The check of answer 1 runs from the end of that answer; its result
    // waits for the finish page of the same attempt.
    std::unique_ptr<vemlo::reading::ReadingCheckJob> m_readingJob;
    std::unique_ptr<vemlo::reading::ReadingReport> m_readingReport;
    int m_readingPercent = 0;
    bool m_readingOnPage = false; // the finish page shows the check

    void readSettings(); // once, at creation
    void shutDown();     // once, when the window closes or goes
    void buildUi();
    void buildOtherPages(); // every page but the start page; once
    void makePage(int index, QWidget *page = nullptr); // a page (empty by default) in its place
    QWidget *newPageOf(int index);                     // the page of a class of its own, else null
    bool m_otherPagesBuilt = false;
    // page groups, each in its own file
    void buildStartPage();    // StartPages.cpp: start page
    void connectWizardPages(); // StartPages.cpp: wizard, pre-start
    void showNetSettings();    // the start page's tool buttons
    void viewVariant();
    void showHelpMenu();
    void checkUpdates();
    void checkSound();        // "Протестировать запись"
    void chooseMelody();      // "Далее >>" of the melody page
    QWidget *makeTaskPage(int index);    // TaskPages.cpp: countdown and task pages, else null
    ExamPage *examPage(int index) const; // null for a page out of the exam
    void connectFinishPage(); // MainFinish.cpp
    void goPage(int index);
    void updateNextRule();
    void refreshMusicPlay();
    void stopMelodyPreview();
    void stopAnswer();
    void playPrompt(const QString &name);

    // the exam view (ExamView.cpp)
    void connectExam();
    void onCountdownStarted(int phaseNumber);
    void onPhaseStarted(int phaseNumber);
    void onRemainingChanged(int remaining, int elapsed);
    void onQuestionChanged(int question);
    void onListeningChanged(bool listening);
    void onRecordingStart(const QString &file);
    void onMelodyRequested();
    void onQuestionAudio(int question);
    void finishExam(bool onTime);
    void onAnswerFinished(int task, const QString &file);
    void writeSummaryWhenMeasured();
    void showAnswerFigures(const AttemptSummary &summary);
    void startReadingCheck(); // MainFinish.cpp
    void showReadingCheckOnFinish();
    void stopReadingCheck();
    void clearReadingCheck();
    void showReadingCheck(const vemlo::reading::ReadingReport &report);
    void writeInterviewAudio(const ExamVariant &v);
    ExamProfile fittedProfile(const ExamProfile &profile);

    // page contents (TaskPages.cpp, StartPages.cpp, FinishPage.cpp)
    void applyVariant(const ExamVariant &v);
    void applyPictures(const QImage (&pictures)[6]);
    bool takePendingPictures(); // false: a picture was broken and the exam start undone
    std::shared_ptr<PendingPictures> m_pendingPictures;
    QString m_pendingVariant;
    QString m_titleBeforeExam;
    void applyProfileToTaskPages(const ExamProfile &profile);
    void applyProfileToInstructions(const ExamProfile &profile);
    void updateSelectedFormat();
    void setHeaderForTask(int task);
    void showAnswerLengths();
    bool askBox(const QString &title, const QString &text);
    bool askEndAnswer(const QString &text); // the exam's English "Confirm"
    void closeEndAnswerBox();
    void errorBox(const QString &title, const QString &text);
};
