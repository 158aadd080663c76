#pragma once
// The answer recorder (MediaPlayer2). Records from the always-running capture
// stream into a WAV file in the station format (PCM 16-bit mono). The file
// holds the sound from the moment StartAnswerRecording is called to the
// moment StopAnswerRecording is called; its header is rewritten at least once
// a second, and it is flushed and synced at stop.
//
// The capture stream runs from the level meter's start; a recording takes
// the frames from the moment of StartAnswerRecording (by the stream clock)
// and its length is the wall time to StopAnswerRecording, so nothing is lost
// at either end. Stop waits (at most 3 s) for the last frames to arrive.

#include <QObject>
#include <QString>
#include <QtGlobal>

class AnswerRecorder : public QObject
{
    Q_OBJECT
public:
    explicit AnswerRecorder(QObject *parent = nullptr);
    ~AnswerRecorder() override; // stops and saves a running recording

    // Replaces any file of that name by a new, nearly empty WAV file.
    bool CreateNewWave(const QString &newFileName);
    // Creates the file and starts recording into it; returns at once.
    // Throws EAudioError when the file or the capture stream cannot be opened.
    void StartAnswerRecording(const QString &fileName);
    // Stops, completes and syncs the file. Harmless when not recording.
    void StopAnswerRecording();

    bool isRecording() const;    // mirrors the main window's Recording
    QString fileName() const;
    qint64 recordedFrames() const;
    // Frames that had to be filled with silence (the server dropped them).
    qint64 missingFrames() const;
    // The last recording could not be written completely (disk full).
    bool writeFailed() const;

signals:
    void recordingChanged(bool recording);

private:
    struct Impl;
    Impl *d;
};
