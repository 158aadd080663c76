#pragma once
// The shared player (MediaPlayer1): plays wav and mp3 files and can record a
// WAV file (the sound-check dialog). Positions and lengths are milliseconds.
// PromptPlayer plays the spoken prompts, one at a time.
//
// How to wire (main window): one MediaPlayer is MediaPlayer1, shared by the
// melody page, the finish page and the sound-check dialog; one PromptPlayer
// serves the prompt hook: playPrompt = [&](QString rel){ prompts->PlayPrompt(RootDir, rel); }.
// Open() and StartRecording() throw EAudioError: catch it in the handler and
// show e.message() in an error box.

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <memory>

class QMediaPlayer;
class QAudioOutput;
class AnswerRecorder;
class CaptureStream;

class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    enum class Mode { NotOpen, Stopped, Playing, Recording };
    Q_ENUM(Mode)

    // Records from `stream`, which outlives the player.
    explicit MediaPlayer(CaptureStream &stream, QObject *parent = nullptr);
    ~MediaPlayer() override;

    void setFileName(const QString &fileName);
    QString FileName() const;

    // Opens FileName for playback, positioned at its start. Length is right
    // at once (read from the file itself; no waiting in an event loop).
    // Throws EAudioError when the file is missing or is neither a WAV nor an
    // MP3 file. A file the decoder later gives up on plays as if it ended.
    void Open();
    void Play();
    // Stops playing or recording (a recording is then completed on disk).
    void Stop();
    // Closes the file; harmless when nothing is open.
    void Close();
    void Rewind();
    qint64 Position() const;
    // Moves to a position; playback stops there (a Play follows).
    void setPosition(qint64 ms);
    qint64 Length() const;
    Mode mode() const;
    bool isOpen() const;

    // Recording into FileName (replaced), until Stop. Throws EAudioError.
    void StartRecording();
    // The recording is complete on disk after Stop; Save only checks that.
    void Save();

    // Replaces fileName by a new, nearly empty WAV file, closing the player
    // first so that no handle on an earlier file remains.
    bool CreateNewWave(const QString &fileName);

    QMediaPlayer *backend() const;
    AnswerRecorder *recorder() const;

private:
    // Play was asked for with no sound output in the system: starts now.
    void resumeWhenOutput();
    struct Impl;
    std::unique_ptr<Impl> d;
};

class PromptPlayer : public QObject
{
    Q_OBJECT
public:
    // `tmpDir` is the private temporary folder (the default beep goes there).
    explicit PromptPlayer(const QString &tmpDir, QObject *parent = nullptr);
    ~PromptPlayer() override;

    // Plays rootDir + relativeName ("Sound\Task1.wav" or "Sound/Task1.wav")
    // and returns at once. A prompt still sounding is cut off; a missing file
    // plays a short beep instead.
    void PlayPrompt(const QString &rootDir, const QString &relativeName);
    void stop();
    bool isPlaying() const;
    // The file that the last PlayPrompt played (the beep file when missing).
    QString currentFile() const;
    QString beepFile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
