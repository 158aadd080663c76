#pragma once
// A capture stream on the default input. The station makes one and hands it
// to the level meter and the answer recorders, which read from it; it runs
// from the moment it is first needed until its owner destroys it, so a
// recording that begins is fed at once (a freshly opened PulseAudio stream
// loses its first second or two). It never outlives the application object:
// a stream still running when that is destroyed stops then.
//
// Samples are PCM 16-bit mono at CaptureStream::SampleRate. Every frame has
// an index counted from the start of the stream; the stream clock tells which
// index is being captured right now.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class CaptureStream
{
public:
    static constexpr int SampleRate = 44100;
    static constexpr int Channels = 1;
    static constexpr int BitsPerSample = 16;

    // Called on the capture thread for each block that arrives. `firstIndex`
    // is the stream index of data[0]. Must not block.
    using Consumer = std::function<void(qint64 firstIndex, const qint16 *data, qsizetype frames)>;

    CaptureStream();
    ~CaptureStream();
    CaptureStream(const CaptureStream &) = delete;
    CaptureStream &operator=(const CaptureStream &) = delete;

    // Starts the stream when it is not running; true when it runs. Waits
    // until the stream is connected, and with waitFirstData until its first
    // data has come (a fresh PulseAudio stream takes a second or two).
    // Refuses a default input that is a monitor of an output the server fell
    // back on after the input the stream ran on went away.
    bool start(QString *error = nullptr, bool waitFirstData = false);
    void stop();
    bool isRunning() const;

    // Index of the frame being captured at this moment. Taken from when the
    // recent blocks arrived (the block that came with the least delay gives
    // the mapping), so a source that hands out its sound in bursts maps a
    // moment to the sound of that moment. Never waits for the sound thread.
    qint64 captureIndex() const;
    // Index one past the last frame handed to the consumers.
    qint64 deliveredIndex() const;
    // Waits up to timeoutMs until frames up to `index` have been delivered.
    bool waitDelivered(qint64 index, int timeoutMs) const;
    // Frames lost because the server's buffer ran over.
    qint64 droppedFrames() const;

    // What happens to the stream on the server's side, told to the
    // listeners on the sound thread (they must not block):
    // Moved - the server moved the stream to another input (its description
    //         in `detail`);
    // Lost  - the input went away and no other is left, or the server moved
    //         the stream to a monitor of an output that nobody chose (what
    //         the speakers play is no microphone; see InputCheck), or the
    //         server went away: the stream has stopped, and nothing of that
    //         monitor was handed on.
    enum class Event { Moved, Lost };
    using Listener = std::function<void(Event event, const QString &detail)>;
    int addListener(Listener listener);
    void removeListener(int id);

    // With fromIndex, frames from that index that were already delivered
    // (at most the last three seconds) are handed over first.
    int addConsumer(Consumer consumer, qint64 fromIndex = -1);
    void removeConsumer(int id);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
