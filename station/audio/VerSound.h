#pragma once
// Sound-check dialog "Проверка настроек звука": record about five seconds,
// play them back, close. Records and plays through the shared player into
// "temp.wav" in the private temporary folder; the file is deleted on close.
// Not modal: SoundPagePanel::BitBtn1Click shows it. Errors of the player are
// shown in an error box and end the handler.

#include <QDialog>
#include <QString>

class QLabel;
class QToolButton;
class QProgressBar;
class QPushButton;
class QTimer;
class MediaPlayer;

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

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose
    void showEvent(QShowEvent *event) override;

private:
    void FormClose();
    MediaPlayer &m_player;
    QString m_tmpDir;
};
