#pragma once
// The answer recorder (MediaPlayer2). Records from the always-running capture
// stream into a WAV file in the station format (PCM 16-bit mono). The file
// holds the sound from the moment StartAnswerRecording is called to the
// moment StopAnswerRecording is called; its header is rewritten at least once
// a second, and it is flushed and synced when it is complete.
//
// The capture stream runs from the level meter's start; a recording takes
// the frames from the moment of StartAnswerRecording (by the stream clock)
// and its length is the wall time to StopAnswerRecording. Stop returns at
// once: the writer thread goes on reading until the stream has handed over
// the sound up to the stop moment (at most StopWaitMs; a source that
// delivers in bursts needs up to two seconds), then completes the file and
// recordingFinished follows. Only sound that never arrives in that time is
// filled with silence, and it is counted in missingFrames.
//
// A recording also ends on its own when the file cannot be written (disk
// full, folder gone, I/O error: writeFailed) or when the input goes away and
// no other is left (microphoneLost). The file then holds what was written,
// with a header that matches it. All signals come on the recorder's thread.

#include "SpeechAnalysis.h"

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <optional>

#include <functional>
#include <memory>

class CaptureStream;

class AnswerRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int StopWaitMs = 3000;

    // Records from `stream`, which outlives the recorder.
    explicit AnswerRecorder(CaptureStream &stream, QObject *parent = nullptr);
    ~AnswerRecorder() override; // stops and completes every recording (waits)

    // Replaces any file of that name by a new, nearly empty WAV file.
    bool CreateNewWave(const QString &newFileName);
    // Creates the file and starts recording into it; returns at once.
    // Throws EAudioError when the file or the capture stream cannot be opened.
    void StartAnswerRecording(const QString &fileName);
    // Ends the recording and returns at once; the file is completed in the
    // background (see isComplete). Harmless when not recording.
    void StopAnswerRecording();

    bool isRecording() const;    // mirrors the main window's Recording
    QString fileName() const;
    qint64 recordedFrames() const;
    // Frames of the last recording filled with silence because the stream
    // never delivered them (the server dropped them, or they had not come
    // StopWaitMs after the stop). Final once the file is complete.
    qint64 missingFrames() const;
    // The last recording could not be written completely.
    bool writeFailed() const;
    // Speech figures of a completed recording, measured live on the frames
    // written to its file, with the noise floor of the moments before its
    // start. Nothing while it is still being completed, or for another file.
    std::optional<speech::AnswerFigures> speechFigures(const QString &fileName) const;

    // False while a recording into that file is running or being completed.
    bool isComplete(const QString &fileName) const;
    // Length in milliseconds the file has once it is complete, -1 when no
    // recording of this recorder is known for it. Known from the stop on.
    qint64 finalLengthMs(const QString &fileName) const;
    // Runs `then` (on this object's thread) once the file is complete; at
    // once when it already is. Never waits.
    void whenComplete(const QString &fileName, QObject *context, std::function<void()> then);
    // Waits until every stopped recording is complete (tests and the end of
    // the program; never on a running exam clock).
    bool waitComplete(int timeoutMs = StopWaitMs + 2000);

    // "на диске нет места", ... for an errno from writing an answer.
    static QString reasonText(int error);
    // "MM:SS" of a length in milliseconds.
    static QString savedText(qint64 ms);

signals:
    void recordingChanged(bool recording);
    // The file is complete on disk (also after a failure).
    void recordingFinished(const QString &fileName);
    // Writing failed; the recording has stopped. `savedMs` is what the
    // file holds.
    void writeFailedAt(const QString &fileName, const QString &reason, qint64 savedMs);
    // The input went away and none is left; the recording has stopped.
    void microphoneLost(const QString &fileName, qint64 savedMs);
    // The server moved the capture to another input (its description).
    void inputMoved(const QString &description);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
