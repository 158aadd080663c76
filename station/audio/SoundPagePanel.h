#pragma once
// The device part of the "Звук" page (page 1): the microphone and playback
// device lists, the microphone and speaker volume sliders, the microphone
// level gauge and the button "Протестировать запись", which shows the
// sound-check dialog. The page heading and the warning box stay with the
// main window.
//
// How to wire (main window, page 1 "Звук"):
//   panel = new SoundPagePanel(*soundSystem, soundFailed, *player, tmp, page1);
//   page1Layout->addWidget(panel);
//   show handler: if (!panel->InitSoundDevices()) return;   // then the level meter
// The device-list hook is InitSoundDevices; the meter finds the level gauge
// by its name "Gauge1" (LevelMeter::setGaugeTarget) or the main window
// connects LevelMeter::levelChanged to setLevel.

#include <QString>
#include <QWidget>
#include <memory>

class QComboBox;
class QSlider;
class QProgressBar;
class QPushButton;
class SoundSystem;
class MediaPlayer;
class SoundCheckDialog;

class SoundPagePanel : public QWidget
{
    Q_OBJECT
public:
    // `errorSetSound` is the sound service's flag of a failed set-up; `tmpDir` the
    // private temporary folder (with or without trailing "/").
    SoundPagePanel(SoundSystem &sound, bool &errorSetSound, MediaPlayer &player, const QString &tmpDir,
                   QWidget *parent = nullptr);
    ~SoundPagePanel() override;

    // The device steps of the first showing. Returns false when the rest of
    // the show handler must not run (no playback device); otherwise the
    // caller goes on with LevelMeter::VisualSoundMicLevel().
    bool InitSoundDevices();
    // Makes the device named devName (full name) the default; devType 1 for
    // an input, 0 for an output. The last device of that name wins; with no
    // match the first device is taken.
    void SetDefaultSoundDev(int devType, const QString &devName);

    // Controls, with their objectNames.
    QComboBox *micList() const;                 // "ComboBox2"
    QComboBox *outputList() const;              // "ComboBox3"
    QSlider *micVolumeSlider() const;           // "TrackBar1"
    QSlider *speakerVolumeSlider() const;       // "TrackBar2"
    QProgressBar *levelGauge() const;           // "Gauge1"
    QPushButton *soundCheckButton() const;      // "BitBtn1"
    SoundCheckDialog *soundCheckDialog() const; // created on first use

public slots:
    // The device chosen in a list becomes the default, at the slider's volume.
    void chooseMicrophone();
    void chooseOutput();
    // A slider's volume goes to the device last chosen for its direction.
    void applyMicVolume();
    void applySpeakerVolume();
    void showSoundCheck();    // not modal
    void setLevel(int level); // shows a meter level on levelGauge

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
