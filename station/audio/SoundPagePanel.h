#pragma once
// The device part of the "Звук" page (page 1): microphone list ComboBox2,
// playback list ComboBox3, volume sliders TrackBar1 (microphone) and
// TrackBar2 (speakers), the level gauge Gauge1 and the button BitBtn1
// "Протестировать запись", which shows the sound-check dialog TForm2.
// The page heading and the warning box stay with the main window.
//
// How to wire (main window, page 1 "Звук"):
//   panel = new SoundPagePanel(*soundSystem, ErrorSetSound, *MediaPlayer1, tmp, page1);
//   page1Layout->addWidget(panel);
//   show handler: if (!panel->InitSoundDevices()) return;   // then the level meter
// The device-list hook is InitSoundDevices; the meter finds Gauge1 by name
// (LevelMeter::setGaugeTarget) or the main window connects
// LevelMeter::levelChanged to setLevel.

#include <QString>
#include <QWidget>

class QComboBox;
class QSlider;
class QProgressBar;
class QPushButton;
class SoundSystem;
class MediaPlayer;
class TForm2;

class SoundPagePanel : public QWidget
{
    Q_OBJECT
public:
    // `errorSetSound` is the main window's ErrorSetSound; `tmpDir` the
    // private temporary folder (with or without trailing "/").
    SoundPagePanel(SoundSystem &sound, bool &errorSetSound, MediaPlayer &player1,
                   const QString &tmpDir, QWidget *parent = nullptr);
    ~SoundPagePanel() override;

    // The device steps of the first showing. Returns false when the rest of
    // the show handler must not run (no playback device); otherwise the
    // caller goes on with LevelMeter::VisualSoundMicLevel().
    bool InitSoundDevices();
    // Makes the device named devName (full name) the default; devType 1 for
    // an input, 0 for an output. The last device of that name wins; with no
    // match the first device is taken.
    void SetDefaultSoundDev(int devType, const QString &devName);

    QComboBox *ComboBox2() const;
    QComboBox *ComboBox3() const;
    QSlider *TrackBar1() const;
    QSlider *TrackBar2() const;
    QProgressBar *Gauge1() const;
    QPushButton *BitBtn1() const;
    TForm2 *soundCheckDialog() const; // created on first use

public slots:
    void ComboBox2Change();
    void ComboBox3Change();
    void TrackBar1Change();
    void TrackBar2Change();
    void BitBtn1Click();
    void setLevel(int level); // shows a meter level on Gauge1

private:
    struct Impl;
    Impl *d;
};
