#pragma once
// What the exam plays: prompts, the background melody, and the melody and
// answer panels on the melody and finish pages.

#include <QString>

class ExamAudio {
public:
    virtual ~ExamAudio() = default;
    // Plays rootDir + relativeName ("Sound/Task1.wav"), cutting off a prompt
    // that still sounds; returns at once.
    virtual void playPrompt(const QString &rootDir, const QString &relativeName) = 0;
    // The exam melody on the shared player, looping; false when it cannot play.
    virtual bool startMelody(const QString &mp3File) = 0;
    virtual void stopMelody() = 0;
    // The shared player plays (a melody, its preview or an answer).
    virtual bool musicPlaying() const = 0;
    // A melody preview on the melody page.
    virtual void stopPreview() = 0;
    // The melody chosen on the melody page: 0 = none, 1..3.
    virtual int melodyChoice() const = 0;
    // "Завершить" during an answer's playback on the finish page.
    virtual void stopAnswerPlayback() = 0;
    // The finish came on time: the playback panels' timers stop.
    virtual void stopPlaybackTimers() = 0;
    // The finish page's answer rows are made ready to play.
    virtual void prepareAnswerRows() = 0;
};
