#pragma once
// What the main window needs from the other parts of the station. Each
// member is filled in by the program entry with the real piece; tests put
// fakes in. An empty member is skipped (or has the stated default).

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

// One variant as the exam pages show it. A null picture means "not carried
// by the variant": the page keeps what it showed before.
struct ExamVariant {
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
};

struct StationHooks {
    // ---- message boxes (tests answer them) ----
    // Question box with Yes and No; true for Yes.
    std::function<bool(QWidget *parent, const QString &title, const QString &text)> ask;
    // Error box with OK.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> error;

    // ---- start-up steps, in the order they run ----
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
    std::function<void(const QUrl &)> openUrl; // default: QDesktopServices

    // ---- exam ----
    // Relative pack path of a variant name (relative to the data folder), or "none".
    std::function<QString(const QString &variantName)> findVariantFile;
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

    // ---- program end after a fatal sound error (default: leave the event loop)
    std::function<void()> terminate;
};
