#pragma once
// Microphone level meter: from the capture stream it forms buffers of 1024
// bytes of unsigned 8-bit mono at 8000 Hz (128 ms each), measures each
// buffer's peak and reports the level 0..100 about eight times a second.
//
// How to wire (main window):
//   meter = new LevelMeter(*soundSystem, soundFailed, this);
//   meter->setGaugeTarget([=]{ return pages->currentIndex(); }, this);
//   show handler, after SoundPagePanel::InitSoundDevices():
//       meter->VisualSoundMicLevel();   // may throw EAudioError
//   close handler, first of all: meter->StopMicLevel();
// The meter starts the shared capture stream that the answer recorder reads,
// so it must be started before the first recording.

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;
class SoundSystem;

class LevelMeter : public QObject
{
    Q_OBJECT
public:
    static constexpr int BufferSize = 1024;   // bytes (= frames) per meter buffer
    static constexpr int MeterRate = 8000;

    // `errorSetSound` is the sound service's flag of a failed set-up.
    LevelMeter(SoundSystem &sound, bool &errorSetSound, QObject *parent = nullptr);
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

    // Peak of a buffer of unsigned 8-bit samples as a level 0..100
    // (peak * 100 / 128, ties to even); 0 for fewer than two bytes.
    static int LevelFromBuffer(const quint8 *data, qsizetype bytesRecorded);
    // objectName of the gauge that shows the level for a page index.
    static QString GaugeForPage(int pageIndex);

    bool FCanStop = false;
    bool MixerOpened = false;

public slots:
    // One meter buffer has come back filled: measure it and report.
    void OnWaveIn(const QByteArray &buffer);

signals:
    void levelChanged(int level);

private:
    struct Impl;
    Impl *d;
    SoundSystem &m_sound;
    bool &m_errorSetSound;
    int m_level = 0;
};
