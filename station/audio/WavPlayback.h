#pragma once
// Plays a WAV file of the station's own (PCM) through QAudioSink, reading
// the samples itself: a position set is exact, Play goes on from it at once,
// and position queries never wait on the sound server. The player of the
// answers and of the sound check; compressed files go through QMediaPlayer.

#include <QObject>
#include <QString>
#include <memory>

class WavPlayback : public QObject
{
    Q_OBJECT
public:
    explicit WavPlayback(QObject *parent = nullptr);
    ~WavPlayback() override;

    // False (and the reason) when the file is not a PCM WAV file.
    bool open(const QString &path, QString *why = nullptr);
    void close();
    bool isOpen() const;

    void play();
    // Stops where it is; play() goes on from there.
    void pause();
    // Stops at that position (milliseconds, clamped to the length).
    void setPosition(qint64 ms);
    qint64 position() const;
    qint64 length() const;
    bool isPlaying() const;
    // Played to the end (position() then equals length()).
    bool atEnd() const;

signals:
    void finished();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
