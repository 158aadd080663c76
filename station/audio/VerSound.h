#pragma once
// Sound-check dialog "Проверка настроек звука": record about five seconds,
// play them back, close. Records and plays through the shared player into
// "temp.wav" in the private temporary folder; the file is deleted on close.
// Not modal: SoundPagePanel::showSoundCheck shows it. Errors of the player are
// shown in an error box and end the handler.
//
// When a recording ends, the dialog measures it with the speech analysis of
// the answers and says in verdictLabel whether it was almost silent or
// clipped, before the student listens to it.

#include "SpeechAnalysis.h"

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QToolButton;
class QProgressBar;
class QPushButton;
class QTimer;
class MediaPlayer;

// What the sound check says about its recording.
struct SoundCheckVerdict {
    enum class Kind { Fine, Silent, Clipped, Unreadable };
    Kind kind = Kind::Fine;
    QString line;   // the Russian line the dialog shows
    QString detail; // why the file could not be measured (Unreadable)
};

// The verdict on measured figures (nothing: the file could not be measured,
// for the reason in `error`).
SoundCheckVerdict JudgeSoundCheck(const std::optional<speech::AnswerFigures> &figures,
                                  const QString &error = QString());
// Measures a recording and judges it.
SoundCheckVerdict CheckSoundRecording(const QString &wavPath);

class SoundCheckDialog : public QDialog {
    Q_OBJECT
public:
    SoundCheckDialog(MediaPlayer &player, const QString &tmpDir, QWidget *parent = nullptr);
    ~SoundCheckDialog() override;

    QString tempWavPath() const; // tmpDir + "temp.wav"

    int CountSec = 0;
    int Percent = 0;
    bool RecStart = false;
    bool PlayStart = false;

    // Controls, with their objectNames.
    QLabel *instructionLabel;  // "Label1"
    QLabel *verdictLabel;      // "Label2": how the last recording sounded; hidden while empty
    QToolButton *playButton;   // "SpeedButton1"
    QToolButton *recordButton; // "SpeedButton2"
    QToolButton *stopButton;   // "SpeedButton3", over the play button
    QProgressBar *progressBar; // "Gauge1"
    QPushButton *closeButton;  // "Button1", "Закрыть"
    QTimer *progressTimer;     // "Timer1": 1000 ms while recording, 100 ms while playing

public slots:
    // About five seconds into tempWavPath(); recording again starts over.
    void startRecording();
    void startPlayback();
    // While recording: the next tick ends the recording and keeps it.
    void stopRecordingOrPlayback();
    // One tick of progressTimer: counts a recorded second, ends the
    // recording after the fifth, or follows the playback to its end.
    void advanceProgress();
    void closeDialog();

signals:
    // A recording has ended and been measured; `line` is what verdictLabel says.
    void recordingChecked(const QString &line);

protected:
    void closeEvent(QCloseEvent *event) override; // runs finishSession()
    void showEvent(QShowEvent *event) override;

private:
    // Saves a running recording, stops a playback, resets the controls and
    // deletes the recording: each opening starts afresh.
    void finishSession();
    void showVerdict(const SoundCheckVerdict &verdict);
    void clearVerdict();
    MediaPlayer &m_player;
    QString m_tmpDir;
};
