#pragma once
// Microphone level meter: it measures the capture stream in windows of
// 128 ms (MeterWindow) and reports each window's peak as the level 0..100,
// about eight times a second.
//
// How to wire (main window):
//   meter = new LevelMeter(*soundSystem, captureStream, soundFailed, this);
//   meter->setGaugeTarget([=]{ return pages->currentIndex(); }, this);
//   show handler, after SoundPagePanel::InitSoundDevices():
//       meter->VisualSoundMicLevel();   // may throw EAudioError
//   close handler, first of all: meter->StopMicLevel();
// The meter starts the capture stream that the answer recorder reads, so it
// must be started before the first recording.

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class CaptureStream;
class QWidget;
class SoundSystem;

class LevelMeter : public QObject
{
    Q_OBJECT
public:
    // `errorSetSound` is the sound service's flag of a failed set-up;
    // `stream` outlives the meter.
    LevelMeter(SoundSystem &sound, CaptureStream &stream, bool &errorSetSound, QObject *parent = nullptr);
    ~LevelMeter() override;

    // Starts the meter once per run. Throws EAudioError
    // "Не найдено устройств ввода" when there is no input device (after
    // setting ErrorSetSound); any other failure only sets ErrorSetSound.
    void VisualSoundMicLevel();
    // Shuts the meter down (sets FCanStop first). Safe to call twice.
    void StopMicLevel();

    // Where the level is shown: the page index in view picks the gauge
    // (GaugeForPage), which is looked up by objectName under `root`.
    void setGaugeTarget(std::function<int()> currentPage, QWidget *root);

    bool isRunning() const;
    int level() const { return m_level; }

    // objectName of the gauge that shows the level for a page index.
    static QString GaugeForPage(int pageIndex);

    bool FCanStop = false;
    bool MixerOpened = false;

public slots:
    // One window of the stream has been measured: show its level and open
    // the next window unless FCanStop is set.
    void OnWaveIn(int level);

signals:
    void levelChanged(int level);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    SoundSystem &m_sound;
    bool &m_errorSetSound;
    int m_level = 0;
};
