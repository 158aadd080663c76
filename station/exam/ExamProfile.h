#pragma once
// An exam profile: the table of phases that one exam format runs through.
// The engine plays a profile; the window draws what the engine says. A new
// exam format is a new table here (and pages for any new kind of task).

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Formats of exam a variant can train; the numbers are those of the variant
// files' format marker.
enum class ExamProfileId { Classic = 1, Y2022 = 2 };

// The screens a phase can run on. The engine names them; which page of the
// window shows each is the window's own business.
enum class ExamScreen {
    None,
    Task1Prep, Task1Answer,
    Task2Prep, Task2Answer,
    Task3Prep,            // three photos to choose from
    Task3PrepChosen,      // the photo chosen during the preparation
    Task3AnswerAllPhotos, // the answer when no photo was chosen
    Task3Answer,          // the answer on the chosen photo
    Task4Prep, Task4Answer,
    Interview
};

// One spoken cue inside a phase: a question heard, then answered.
struct ExamCue {
    int question = 1;       // 1-based; what the page shows as "Question N."
    QString sound;          // prompt file in the Sound folder ("question1.wav"), or empty
    bool variantAudio = false; // the question's own recording, carried by the variant
    int listen = 0;         // seconds given to hearing the cue before the answer time
    int answer = 20;        // seconds of answer time after it
    bool fitListen = false; // listen follows the cue's real length when it is known
};

struct ExamPhase {
    enum Kind { Preparation, Answer };
    int task = 1;
    Kind kind = Preparation;
    int length = 90;               // seconds; with cues: leadIn + their listen and answer times
    QString startPrompt;           // played as the phase begins
    QString countdownPrompt;       // played 3 seconds before the phase begins
    QString recording;             // answer file ("Answer1.wav"); empty: nothing is recorded
    bool startsMelody = false;     // the background melody begins with this phase
    bool endAnswer = false;        // the student may end it early
    bool photoChoice = false;      // one of three photos may be chosen during it
    ExamScreen screen = ExamScreen::None;      // screen it runs on
    ExamScreen photoScreen = ExamScreen::None; // screen once a photo is chosen (None: no other)
    int leadIn = 0;                // seconds before the first cue
    bool fitLeadIn = false;        // leadIn follows the start prompt's real length when known
    QList<ExamCue> cues;           // question changes, in order

    bool isAnswer() const { return kind == Answer; }
    // Elapsed second at which cue i sounds.
    int cueAt(int i) const;
    // The phase's screens, the main one first.
    QList<ExamScreen> screens() const;
};

struct ExamTaskInfo {
    QString header;                // "Task 3"
    QString preparationHeader;     // "Preparation 01:30"
    QString answerHeader;          // "Answer 02:00"
    int planPoints = 5;            // plan points or questions the task pages show
    QString speakingNote;          // the bold line under a plan, where the task has one
};

struct ExamProfile {
    ExamProfileId id = ExamProfileId::Classic;
    QString name;                  // for the student, Russian: "ЕГЭ с 2022 года"
    int countdown = 5;             // seconds of countdown before each phase
    QList<ExamPhase> phases;
    ExamTaskInfo tasks[4];
    QList<QStringList> instructionPages; // the six instruction pages, line by line
    QStringList answerFiles;       // the answers the finish page lists

    const ExamTaskInfo &task(int n) const { return tasks[qBound(1, n, 4) - 1]; }
    int totalSeconds() const;      // countdowns and phases, without early ends

    // A copy whose listen times and lead-ins follow the real lengths of the
    // sounds: soundLengthMs(soundName, variantQuestion) gives milliseconds,
    // or a negative number when unknown (the table's times stay).
    ExamProfile fitted(const std::function<qint64(const QString &sound, int variantQuestion)> &soundLengthMs) const;
};

// The format of the exam up to 2021 (four tasks of preparation and answer).
const ExamProfile &ClassicProfile();
// The format from 2022 (reading aloud, four questions, interview, project).
const ExamProfile &Profile2022();
// By format number; unknown numbers give the classic profile.
const ExamProfile &ExamProfileFor(int format);

QString FormatMmSs(int seconds); // "01:30"
