#pragma once
// Sound-check dialog "Проверка настроек звука": record about five seconds,
// play them back, close. Records and plays through the shared player into
// "temp.wav" in the private temporary folder; the file is deleted on close.
// Not modal: SoundPagePanel::BitBtn1Click shows it. Errors of the player are
// shown in an error box and end the handler.
//
// When a recording ends, the dialog measures it with the speech analysis of
// the answers and says in Label2 whether it was almost silent or clipped,
// before the student listens to it.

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

// The check records about five seconds, in which a student may well say
// their name and class in under the two voiced seconds that make an answer
// almost silent: the check calls a recording silent only when the answers'
// verdict holds and less than this was voiced.
inline constexpr qint64 SoundCheckMinVoicedMs = 500;

// The verdict on measured figures (nothing: the file could not be measured,
// for the reason in `error`).
SoundCheckVerdict JudgeSoundCheck(const std::optional<speech::AnswerFigures> &figures,
                                  const QString &error = QString());
// Measures a recording and judges it.
SoundCheckVerdict CheckSoundRecording(const QString &wavPath);

class TForm2 : public QDialog
{
    Q_OBJECT
public:
    TForm2(MediaPlayer &player1, const QString &tmpDir, QWidget *parent = nullptr);
    ~TForm2() override;

    QString tempWavPath() const; // tmpDir + "temp.wav"

    int CountSec = 0;
    int Percent = 0;
    bool RecStart = false;
    bool PlayStart = false;

    QLabel *Label1;
    QLabel *Label2;            // what the last recording sounded like; hidden while empty
    QToolButton *SpeedButton1; // play
    QToolButton *SpeedButton2; // record
    QToolButton *SpeedButton3; // stop
    QProgressBar *Gauge1;
    QPushButton *Button1;      // "Закрыть"
    QTimer *Timer1;

public slots:
    void SpeedButton2Click();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void Timer1Timer();
    void Button1Click();

signals:
    // A recording has ended and been measured; `line` is what Label2 says.
    void recordingChecked(const QString &line);

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose
    void showEvent(QShowEvent *event) override;

private:
    void FormClose();
    void showVerdict(const SoundCheckVerdict &verdict);
    void clearVerdict();
    MediaPlayer &m_player;
    QString m_tmpDir;
};
