#include "StationExamAudio.h"

#include "Main.h"
#include "MediaPlayer.h"
#include "PlaybackPages.h"

#include <QTimer>

StationExamAudio::StationExamAudio(MainWindow &window, MediaPlayer &player)
    : m_window(window), m_prompts(new PromptPlayer(window.state().tmp(), &window)),
      m_playback(new PlaybackController(player, &window))
{}

void StationExamAudio::placePanels()
{
    MainWindow &f = m_window;
    m_playback->setRootDir(f.state().rootDir());
    m_playback->setRecDirGetter([&f] { return f.state().recDir(); });
    m_playback->setFinishPageInView([&f] { return f.currentPage() == PageFinish; });
    f.setMelodyPanel(m_playback->createMelodyPanel(nullptr));
    f.setAnswerRowsPanel(m_playback->createAnswersPanel(nullptr));
}

void StationExamAudio::playPrompt(const QString &rootDir, const QString &relativeName)
{
    m_prompts->PlayPrompt(rootDir, relativeName);
}

// The melody chosen on the melody page, as the settings keep it.
bool StationExamAudio::startMelody(const QString &)
{
    return m_playback->StartExamMelody(m_window.settingsFile());
}

void StationExamAudio::stopMelody()
{
    m_playback->StopExamMelody();
}

bool StationExamAudio::musicPlaying() const
{
    return m_playback->MusicPlay();
}

void StationExamAudio::stopPreview()
{
    m_playback->StopPreview();
}

int StationExamAudio::melodyChoice() const
{
    return m_playback->MusicChoice().toInt();
}

void StationExamAudio::stopAnswerPlayback()
{
    m_playback->ResetAnswerRows();
}

void StationExamAudio::stopPlaybackTimers()
{
    m_playback->positionTimer()->stop();
    m_playback->melodyLoopTimer()->stop();
}

// The rows take each answer's length when its file is complete.
void StationExamAudio::prepareAnswerRows()
{}
