#pragma once
// Everything of the audio subsystem that the main window uses, in one object.
//
// How to wire (main window):
//   audio = new AudioStation(tmp, ErrorSetSound, this);      // tmp: private temp folder
//   page 1 "Звук":  layout->addWidget(audio->createSoundPanel(page1));
//   page 2:         layout->addWidget(audio->playback().createMelodyPanel(page2));
//   page 20:        layout->addWidget(audio->playback().createAnswersPanel(page20));
//   audio->playback().setRootDir(RootDir); setRecDirGetter(...); setFinishPageInView(...);
//   audio->meter().setGaugeTarget([=]{ return pages->currentIndex(); }, this);
//   show handler:   if (!audio->InitSoundDevices()) return;
//                   audio->VisualSoundMicLevel();              // may throw EAudioError
//   close handler:  audio->StopMicLevel();   first of all
//   hooks:          startRecording  = [=](QString f){ audio->StartAnswerRecording(f); }
//                   stopRecording   = [=]{ audio->StopAnswerRecording(); }
//                   playPrompt      = [=](QString rel){ audio->PlayPrompt(RootDir, rel); }
//                   startMelody     = [=](QString mp3){ return audio->playback().StartMelody(mp3); }
//                   stopMelody      = [=]{ audio->playback().StopExamMelody(); }
//                   waveLengthMs    = [](QString wav){ return GetWaveLength(wav); }  // EMyMCIException
// Errors come as EAudioError (EMyMCIException for the wave length); their
// message() is the text for the error box.

#include <QObject>
#include <QString>
#include <memory>

class AnswerRecorder;
class LevelMeter;
class MediaPlayer;
class PlaybackController;
class PromptPlayer;
class SoundPagePanel;
class SoundSystem;
class QWidget;

class AudioStation : public QObject
{
    Q_OBJECT
public:
    // `sound` defaults to the PulseAudio back-end.
    AudioStation(const QString &tmpDir, bool &errorSetSound, QObject *parent = nullptr,
                 std::unique_ptr<SoundSystem> sound = nullptr);
    ~AudioStation() override;

    SoundPagePanel *createSoundPanel(QWidget *parent);
    SoundPagePanel *soundPanel() const;

    bool InitSoundDevices();          // false: the show handler stops here
    void VisualSoundMicLevel();       // throws EAudioError "Не найдено устройств ввода"
    void StopMicLevel();
    void StartAnswerRecording(const QString &fileName); // throws EAudioError
    void StopAnswerRecording();
    bool Recording() const;
    void PlayPrompt(const QString &rootDir, const QString &relativeName);

    SoundSystem &sound() const;
    MediaPlayer &player1() const;     // MediaPlayer1
    AnswerRecorder &player2() const;  // MediaPlayer2, the answer recorder
    PromptPlayer &prompts() const;
    LevelMeter &meter() const;
    PlaybackController &playback() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
