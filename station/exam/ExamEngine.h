#pragma once
// The timed exam without a window. Start() runs a countdown before every
// phase of the profile, then the phase clock, the question cues, the answer
// recordings and the prompts, up to the finish. Everything the window shows
// comes out of the signals; nothing of the exam is kept anywhere else.

#include "ExamProfile.h"

#include <QObject>

class ExamClock;

class ExamEngine : public QObject {
    Q_OBJECT
public:
    enum class Stage { Idle, Countdown, Phase, Finished };

    // The engine takes the clock over (it becomes its child).
    explicit ExamEngine(ExamClock *clock, QObject *parent = nullptr);
    ~ExamEngine() override;

    ExamClock *clock() const { return m_clock; }
    void setClock(ExamClock *clock); // replaces (and deletes) the old one; only while idle

    // "Start Test": countdown before phase 1. Ignored while an exam runs.
    void start(const ExamProfile &profile);
    // "End Answer" confirmed. The answer must still be the one that was on
    // when the question was asked (epoch()); false when nothing was ended.
    bool endAnswer(int epochWhenAsked);
    // The photo buttons: first choice of the phase is final.
    bool choosePhoto(int n);
    // Abandons a running exam: the clock stops and an answer being recorded
    // is closed. No finish.
    void cancel();

    const ExamProfile &profile() const { return m_profile; }
    Stage stage() const { return m_stage; }
    bool isRunning() const { return m_stage == Stage::Countdown || m_stage == Stage::Phase; }
    // Raised as the first phase begins, lowered by the finish or a cancel.
    bool isStarted() const { return m_started; }
    // 1-based number of the phase under way or coming after the countdown.
    int phaseNumber() const { return m_phase + 1; }
    const ExamPhase &phase() const;
    int countdownValue() const { return m_countdown; }
    int remaining() const { return m_remaining; }
    int elapsed() const { return m_elapsed; }
    int question() const { return m_question; }  // cue in force, 0 none
    bool isListening() const { return m_listening; }
    int photoChoice() const { return m_photo; } // 0: no choice
    bool isRecording() const { return !m_recordingFile.isEmpty(); }
    // Page the current phase runs on.
    ExamScreen screen() const;
    // Changes whenever a phase begins or ends.
    int epoch() const { return m_epoch; }
    bool canEndAnswer() const { return m_stage == Stage::Phase && phase().endAnswer; }
    bool isLastPhase() const { return m_phase + 1 >= m_profile.phases.size(); }

signals:
    void countdownStarted(int phaseNumber);   // the countdown page, value at its start
    void countdownChanged(int value);
    void taskChanged(int task);               // the header names another task
    void started();                           // the first phase has begun
    void phaseStarted(int phaseNumber);
    void remainingChanged(int remaining, int elapsed);
    void screenChanged(ExamScreen screen);    // within a phase (photo chosen)
    void photoChosen(int n);
    void questionChanged(int question);
    void listeningChanged(bool listening);    // a cue is being heard / answer time
    void promptRequested(const QString &soundName);  // a file of the Sound folder
    void questionAudioRequested(int question);       // the variant's own recording
    void melodyRequested();
    void recordingStartRequested(const QString &fileName);
    void recordingStopRequested(const QString &fileName);
    void answerFinished(int task, const QString &fileName); // its file is complete
    void finished(bool onTime);

private:
    void onTick();
    void countdownTick();
    void phaseTick();
    void beginCountdown(int phaseIndex);
    void beginPhase();
    void endPhase(bool onTime);
    void fireCue(int i);
    void stopRecording();
    void finish(bool onTime);

    ExamClock *m_clock = nullptr;
    ExamProfile m_profile;
    Stage m_stage = Stage::Idle;
    bool m_started = false;
    int m_phase = 0;
    int m_countdown = 0;
    int m_remaining = 0;
    int m_elapsed = 0;
    int m_question = 0;
    int m_nextCue = 0;
    int m_listenUntil = -1;
    bool m_listening = false;
    int m_photo = 0;
    int m_epoch = 0;
    QString m_recordingFile;
};
