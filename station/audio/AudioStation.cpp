#include "AudioStation.h"

#include "AnswerRecorder.h"
#include "LevelMeter.h"
#include "MediaPlayer.h"
#include "PlaybackPages.h"
#include "SoundPagePanel.h"
#include "SoundSystem.h"

#include <QPointer>

struct AudioStation::Impl
{
    QString tmpDir;
    bool *errorSetSound = nullptr;
    std::unique_ptr<SoundSystem> sound;
    MediaPlayer *player1 = nullptr;
    AnswerRecorder *player2 = nullptr;
    PromptPlayer *prompts = nullptr;
    LevelMeter *meter = nullptr;
    PlaybackController *playback = nullptr;
    QPointer<SoundPagePanel> panel;
};

AudioStation::AudioStation(const QString &tmpDir, bool &errorSetSound, QObject *parent,
                           std::unique_ptr<SoundSystem> sound)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->tmpDir = tmpDir;
    d->errorSetSound = &errorSetSound;
    d->sound = sound ? std::move(sound) : CreatePulseSoundSystem();
    d->player1 = new MediaPlayer(this);
    d->player2 = new AnswerRecorder(this);
    d->prompts = new PromptPlayer(tmpDir, this);
    d->meter = new LevelMeter(*d->sound, errorSetSound, this);
    d->playback = new PlaybackController(*d->player1, this);
}

AudioStation::~AudioStation()
{
    d->player2->StopAnswerRecording();
    d->meter->StopMicLevel();
}

SoundPagePanel *AudioStation::createSoundPanel(QWidget *parent)
{
    d->panel = new SoundPagePanel(*d->sound, *d->errorSetSound, *d->player1, d->tmpDir, parent);
    connect(d->meter, &LevelMeter::levelChanged, d->panel, &SoundPagePanel::setLevel);
    return d->panel;
}

SoundPagePanel *AudioStation::soundPanel() const { return d->panel; }

bool AudioStation::InitSoundDevices()
{
    if (!d->panel)
        return false;
    return d->panel->InitSoundDevices();
}

void AudioStation::VisualSoundMicLevel() { d->meter->VisualSoundMicLevel(); }
void AudioStation::StopMicLevel() { d->meter->StopMicLevel(); }
void AudioStation::StartAnswerRecording(const QString &fileName) { d->player2->StartAnswerRecording(fileName); }
void AudioStation::StopAnswerRecording() { d->player2->StopAnswerRecording(); }
bool AudioStation::Recording() const { return d->player2->isRecording(); }

void AudioStation::PlayPrompt(const QString &rootDir, const QString &relativeName)
{
    d->prompts->PlayPrompt(rootDir, relativeName);
}

SoundSystem &AudioStation::sound() const { return *d->sound; }
MediaPlayer &AudioStation::player1() const { return *d->player1; }
AnswerRecorder &AudioStation::player2() const { return *d->player2; }
PromptPlayer &AudioStation::prompts() const { return *d->prompts; }
LevelMeter &AudioStation::meter() const { return *d->meter; }
PlaybackController &AudioStation::playback() const { return *d->playback; }
