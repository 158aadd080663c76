#pragma once
// What the main window needs from the other parts of the station. Each
// member is filled in by the program entry with the real piece; tests put
// fakes in. An empty member is skipped (or has the stated default).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "SpeechAnalysis.h"

class QObject;

class QObject;
class QWidget;
namespace vemlo::reading {
class WordAligner;
}

// The pictures of a loaded variant while they are still being decoded in the
// background. Picture numbers k: 1 = task 2 picture, 2..4 = task 3 photos,
// 5..6 = task 4 photos.
class PendingPictures {
public:
    virtual ~PendingPictures() = default;
    // Calls done once on receiver's thread when the decoding has ended (soon
    // after this call when it already has); never after receiver is gone.
    virtual void whenDone(QObject *receiver, std::function<void()> done) = 0;
    virtual void wait() = 0; // blocks until the decoding has ended
    // After the end: picture k, null when the variant has none.
    virtual QImage picture(int k) = 0;
    // After the end: why a picture could not be decoded; empty when all could.
    virtual QString failure() = 0;
};

// One variant as the exam pages show it. A null picture means "not carried
// by the variant": the page keeps what it showed before.
struct ExamVariant {
    int Format = 1; // exam format the variant trains: 1 up to 2021, 2 from 2022
    QString Task1Text, ReadingText;
    QString Task2Text;
    QStringList Task2Questions; // 5
    QImage Task2Picture;
    QString Task3Text;
    QStringList Task3Items; // 5
    QImage Task3Photos[3];
    QString Task4Text;
    QStringList Task4Items; // 5
    QImage Task4Photos[2];
    // format 2, task 3: the interview's five questions and their recordings
    // (WAV files; an empty one is not carried)
    QStringList InterviewQuestions;
    QList<QByteArray> InterviewAudio;
    // When set, the pictures above are empty and arrive from here; a broken
    // one is reported before the exam's first countdown ends.
    std::shared_ptr<PendingPictures> pendingPictures;
};

struct StationHooks {
    // ---- message boxes (tests answer them) ----
    // Question box with Yes and No; true for Yes.
    std::function<bool(QWidget *parent, const QString &title, const QString &text)> ask;
    // Error box with OK.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> error;

    // ---- start-up steps, in the order they run ----
    // Runs first, once the window has been painted: builds what the later
    // steps use (sound system, players, network), so the window is on screen
    // before that work begins.
    std::function<void()> beforeStartup;
    std::function<void()> clearDeviceLists;
    // Steps 2 and 3 in one piece that shows its own messages; false ends the
    // start-up sequence. When set, initInputDevices/initOutputDevices are not used.
    std::function<bool()> initSoundDevices;
    // Fill the microphone list; false when the system has no input device.
    std::function<bool()> initInputDevices;
    // Fill the output list; false when the system has no output device.
    std::function<bool()> initOutputDevices;
    // Start the level meter; throws std::exception on failure.
    std::function<void()> startLevelMeter;
    std::function<void()> prefillNetDialog;
    // Show the loading window. It fills ComboBox1, enables the main window
    // and focuses Edit1 when it is done. Default: enable and focus at once.
    std::function<void()> startLoading;
    std::function<void(bool automatic)> checkUpdates;

    // ---- shut-down ----
    std::function<void()> stopLevelMeter;
    std::function<void()> compactPackList;

    // ---- start page and page 1 dialogs ----
    std::function<void()> showNetDialog;
    std::function<void(const QString &variantCaption)> showViewer;
    std::function<void(const QPoint &globalPos)> showHelpMenu;
    std::function<void()> showSoundCheck;
    std::function<bool(const QUrl &)> openUrl; // false: not opened; default: QDesktopServices

    // ---- exam ----
    // Relative pack path of a variant name (relative to the data folder), or "none".
    std::function<QString(const QString &variantName)> findVariantFile;
    // Exam format (1 or 2) of a variant in the list, 0 when it cannot be told.
    std::function<int(const QString &variantName)> variantFormat;
    // Loads a pack file through the scratch folder; throws std::exception.
    std::function<ExamVariant(const QString &packFile, const QString &scratchDir)> loadVariant;
    std::function<void(const QString &wavFile)> startRecording;
    std::function<void()> stopRecording;
    // Plays RootDir + relativeName ("Sound/Task1.wav"), cutting off a prompt
    // that still sounds; returns at once.
    std::function<void(const QString &rootDir, const QString &relativeName)> playPrompt;
    // Exam melody on the shared player, looping; false when it cannot play.
    std::function<bool(const QString &mp3File)> startMelody;
    std::function<void()> stopMelody;
    // Length of a WAV file in milliseconds; throws when it cannot be opened.
    std::function<qint64(const QString &wavFile)> waveLengthMs;

    // ---- melody and playback pages ----
    std::function<void()> stopPreview;          // a melody preview on page 2
    std::function<int()> melodyChoice;          // 0 = none, 1..3
    std::function<void()> stopAnswerPlayback;   // "Завершить" during a playback
    std::function<void()> stopPlaybackTimers;   // finish on time
    std::function<void()> prepareAnswerRows;    // finish: rows ready to play
    // The shared player's MusicPlay when another part owns it (the playback
    // pages); the window's own flag is refreshed from it before each use.
    std::function<bool()> isMusicPlaying;

    // ---- what the student learns from the attempt ----
    // Calls `done` (in `context`'s thread) with the live speech figures of
    // the answer recorded into wavFile once its file is complete; nothing
    // when the recorder measured none.
    std::function<void(const QString &wavFile, QObject *context,
                       std::function<void(std::optional<speech::AnswerFigures>)> done)> measureAnswer;
    // The file dialogs of the teacher's bundle (tests answer them): the file
    // to save to (empty: cancelled) and the attempt folder to save.
    std::function<QString(QWidget *parent, const QString &title, const QString &suggested)> chooseSaveFile;
    std::function<QString(QWidget *parent, const QString &title, const QString &startDir)> chooseFolder;
    // Writes the bundle (SaveTeacherBundle; the program's module gives it):
    // false and a Russian message in *error when it could not.
    std::function<bool(const QString &recordFolder, const QString &zipPath, QString *error)> saveBundle;
    // Information box with OK.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> info;
    // Makes the recogniser of the reading-aloud check that runs on the finish
    // page (called on a worker thread); empty: no reading check.
    std::function<std::unique_ptr<vemlo::reading::WordAligner>()> readingAligner;

    // ---- program end after a fatal sound error (default: leave the event loop)
    std::function<void()> terminate;
};
