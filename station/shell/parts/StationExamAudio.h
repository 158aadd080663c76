#pragma once
// What the exam plays over the prompt player and the shared player's
// playback pages (the melody page's panel, the finish page's answer rows).

#include "ExamAudio.h"

class MainWindow;
class MediaPlayer;
class PlaybackController;
class PromptPlayer;

class StationExamAudio final : public ExamAudio {
public:
    StationExamAudio(MainWindow &window, MediaPlayer &player);

    // The melody panel and the answer rows go into the window's pages.
    void placePanels();
    PlaybackController &playback() { return *m_playback; }

    void playPrompt(const QString &rootDir, const QString &relativeName) override;
    bool startMelody(const QString &mp3File) override;
    void stopMelody() override;
    bool musicPlaying() const override;
    void stopPreview() override;
    int melodyChoice() const override;
    void stopAnswerPlayback() override;
    void stopPlaybackTimers() override;
    void prepareAnswerRows() override;

private:
    MainWindow &m_window;
    PromptPlayer *m_prompts = nullptr; // children of the window
    PlaybackController *m_playback = nullptr;
};
