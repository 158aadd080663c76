#pragma once
// The melody page (page 2, "Музыка") and the answer rows of the finish page
// (page 20): rows of play button, stop button over it and a position bar,
// all playing through the shared player. PlaybackController owns MusicPlay,
// the position timer ("Timer2", 1000 ms) and the melody loop timer
// ("MusicTimer", 500 ms) and offers what the main window calls.

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QRadioButton;
class QToolButton;
class QSlider;
class QLabel;
class QTimer;
class MediaPlayer;
class AnswerRecorder;
class PlaybackController;

// RadioButton1..4, SpeedButton1..3 (play) / SpeedButton5..7 (stop),
// TrackBar3..5, and the seven-line text (objectName "Memo1").
class MelodyPanel : public QWidget
{
    Q_OBJECT
public:
    explicit MelodyPanel(PlaybackController &controller, QWidget *parent = nullptr);
};

// Rows "Ответ 1".."Ответ 4": SpeedButton8..11 (play) / SpeedButton12..15
// (stop), TrackBar6..9, length labels Label90..Label93 ("00:00").
class AnswersPanel : public QWidget
{
    Q_OBJECT
public:
    explicit AnswersPanel(PlaybackController &controller, QWidget *parent = nullptr);
};

class PlaybackController : public QObject
{
    Q_OBJECT
public:
    PlaybackController(MediaPlayer &player, QObject *parent = nullptr);
    ~PlaybackController() override;

    // RootDir (folder of "Music/"), the current attempt's RecDir, and whether
    // the finish page is in view (the melody is then not repeated).
    void setRootDir(const QString &rootDir);
    void setRecDirGetter(std::function<QString()> recDir);
    void setFinishPageInView(std::function<bool()> inView);
    // The exam's recorder: an answer still being completed on disk plays
    // once it is complete, never half-written.
    void setAnswerRecorder(AnswerRecorder *recorder);

    MelodyPanel *createMelodyPanel(QWidget *parent);
    AnswersPanel *createAnswersPanel(QWidget *parent);

    bool MusicPlay() const;
    QTimer *positionTimer() const;   // "Timer2"
    QTimer *melodyLoopTimer() const; // "MusicTimer"

    // Navigation in or out of page 2: stops a running preview.
    void StopPreview();
    // "0" for "Без мелодии", else "1".."3"; stored into Music of [options].
    QString MusicChoice() const;
    void StoreMusicChoice(const QString &settingIniPath);
    // "Без мелодии" is not selected.
    bool MelodyChosen() const;
    // Phase 1: reads Music and plays that melody, looped. False when no
    // melody is chosen or it cannot be played (the exam goes on without it).
    bool StartExamMelody(const QString &settingIniPath);
    // Plays the given melody file, looped by melodyLoopTimer; false (after an
    // error box) when it cannot be played.
    bool StartMelody(const QString &mp3Path);
    // Space during the exam: pauses or restarts the melody from its start.
    void ToggleExamMelody();
    // The exam's finish: stops the melody and its timer.
    void StopExamMelody();

    // Finish page: answer N (1..4) lasts ms milliseconds -> "MM:SS".
    void SetAnswerLength(int answer, qint64 ms);
    static QString FormatLength(qint64 ms);
    // "Завершить": stops an answer playback and resets the four rows.
    void ResetAnswerRows();

public slots:
    // Checks radio button n (1..4, 4 "Без мелодии") and unchecks the rest.
    void chooseMelody(int n);
    void PlayRow(int row);          // 0..2 melodies, 3..6 answers
    void StopRow(int row);
    // Moves the playing row's bar along (or the playback to a bar dragged
    // ahead) and stops the row at its end.
    void showPosition();
    // Starts the exam melody again when it has ended, unless the finish
    // page is in view.
    void repeatMelody();

private:
    friend class MelodyPanel;
    friend class AnswersPanel;
    struct Impl;
    std::unique_ptr<Impl> d;
};
