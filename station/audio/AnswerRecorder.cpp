#include "AnswerRecorder.h"

#include "AudioErrors.h"
#include "CaptureStream.h"
#include "WavFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// How long stop waits for the stream to hand over the sound of the last
// moments before it fills the rest with silence. A source that delivers in
// two-second chunks needs that long.
constexpr int StopWaitMs = 3000;
// The writer thread wakes this often; the header is rewritten each time.
constexpr int WriterPeriodMs = 250;
// Data is synced to disk this often while recording.
constexpr int SyncPeriodMs = 1000;
} // namespace

struct AnswerRecorder::Impl
{
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<qint16> pending; // taken from the stream, not yet written
    WavWriter writer;
    QString fileName;
    std::atomic<bool> recording{false};
    bool quit = false;
    qint64 startIndex = 0;
    qint64 endIndex = -1;  // first frame not wanted, once stop has fixed it
    qint64 nextIndex = 0;  // next frame the file wants
    std::atomic<qint64> written{0}; // frames handed to the file (incl. padding)
    qint64 missing = 0;
    int consumerId = 0;
    std::thread thread;
    QElapsedTimer wall;
    std::atomic<bool> writeError{false};

    void consume(qint64 first, const qint16 *data, qsizetype frames)
    {
        std::lock_guard lock(mutex);
        if (!recording)
            return;
        qint64 from = std::max(first, nextIndex);
        qint64 to = first + frames;
        if (endIndex >= 0)
            to = std::min(to, endIndex);
        if (from > nextIndex) {
            // Frames the stream never delivered for us: silence keeps the time.
            missing += from - nextIndex;
            pending.insert(pending.end(), size_t(from - nextIndex), qint16(0));
            nextIndex = from;
        }
        if (to > from) {
            pending.insert(pending.end(), data + (from - first), data + (to - first));
            nextIndex = to;
        }
        cv.notify_all();
    }

    // Index of the frame being captured now, by the wall clock since start.
    qint64 wallIndex() const
    {
        return startIndex + wall.nsecsElapsed() * CaptureStream::SampleRate / 1000000000LL;
    }

    void writerLoop()
    {
        QElapsedTimer sinceSync;
        sinceSync.start();
        std::vector<qint16> chunk;
        std::unique_lock lock(mutex);
        for (;;) {
            cv.wait_for(lock, std::chrono::milliseconds(WriterPeriodMs), [this] { return quit; });
            // A source that delivers ahead of time must not make the file
            // longer than the time recorded so far.
            const qint64 limit = endIndex >= 0 ? endIndex : wallIndex();
            const qint64 take = std::clamp<qint64>(limit - startIndex - written, 0, qint64(pending.size()));
            chunk.assign(pending.begin(), pending.begin() + take);
            pending.erase(pending.begin(), pending.begin() + take);
            const bool last = quit;
            lock.unlock();
            if (!chunk.empty()) {
                if (!writer.write(chunk.data(), qint64(chunk.size() * sizeof(qint16))))
                    writeError = true;
                written += qint64(chunk.size());
                writer.updateHeader();
            }
            if (sinceSync.elapsed() >= SyncPeriodMs) {
                writer.sync();
                sinceSync.restart();
            }
            lock.lock();
            if (last && pending.empty())
                return;
        }
    }
};

AnswerRecorder::AnswerRecorder(QObject *parent) : QObject(parent), d(new Impl) {}

AnswerRecorder::~AnswerRecorder()
{
    StopAnswerRecording();
    delete d;
}

bool AnswerRecorder::CreateNewWave(const QString &newFileName)
{
    if (QFileInfo::exists(newFileName))
        QFile::remove(newFileName);
    // No handle on an earlier file may remain.
    StopAnswerRecording();
    return CreateNewWaveFile(newFileName);
}

void AnswerRecorder::StartAnswerRecording(const QString &fileName)
{
    CreateNewWave(fileName);
    CaptureStream &stream = CaptureStream::instance();
    QString why;
    if (!stream.isRunning() && !stream.start(&why, true))
        throw EAudioError(QStringLiteral("Не удалось начать запись: %1").arg(why));

    QString error;
    if (!d->writer.open(fileName, CaptureStream::SampleRate, CaptureStream::Channels,
                        CaptureStream::BitsPerSample, &error))
        throw EAudioError(QStringLiteral("Не удалось создать файл %1: %2").arg(fileName, error));

    // The frame being captured at this very moment is the first one.
    const qint64 startIndex = stream.captureIndex();
    {
        std::lock_guard lock(d->mutex);
        d->fileName = fileName;
        d->pending.clear();
        d->pending.reserve(CaptureStream::SampleRate * 2);
        d->written = 0;
        d->missing = 0;
        d->quit = false;
        d->writeError = false;
        d->endIndex = -1;
        d->wall.start();
        d->startIndex = startIndex;
        d->nextIndex = d->startIndex;
        d->recording = true;
    }
    d->consumerId = stream.addConsumer(
        [impl = d](qint64 first, const qint16 *data, qsizetype n) { impl->consume(first, data, n); },
        d->startIndex);
    d->thread = std::thread([impl = d] { impl->writerLoop(); });
    emit recordingChanged(true);
}

void AnswerRecorder::StopAnswerRecording()
{
    if (!d->recording)
        return;
    CaptureStream &stream = CaptureStream::instance();
    qint64 endIndex;
    {
        std::lock_guard lock(d->mutex);
        // The file lasts exactly as long as the wall time from start to stop.
        const qint64 ns = d->wall.nsecsElapsed();
        endIndex = d->startIndex + ns * CaptureStream::SampleRate / 1000000000LL;
        d->endIndex = endIndex;
    }
    stream.waitDelivered(endIndex, StopWaitMs);
    stream.removeConsumer(d->consumerId);
    d->consumerId = 0;
    {
        std::lock_guard lock(d->mutex);
        if (d->nextIndex < endIndex) {
            // What did not arrive in time is silence; the length still holds.
            const qint64 gap = endIndex - d->nextIndex;
            d->missing += gap;
            d->pending.insert(d->pending.end(), size_t(gap), qint16(0));
            d->nextIndex = endIndex;
        } else if (d->nextIndex > endIndex) {
            // Frames delivered ahead of the stop are not part of the answer.
            const qint64 extra = std::min<qint64>(d->nextIndex - endIndex, qint64(d->pending.size()));
            d->pending.resize(d->pending.size() - size_t(extra));
            d->nextIndex = endIndex;
        }
        d->recording = false;
        d->quit = true;
        d->cv.notify_all();
    }
    if (d->thread.joinable())
        d->thread.join();
    if (!d->writer.close() || d->writeError) // header, flush, fsync
        d->writeError = true;
    if (d->writeError)
        qWarning("answer recording: writing %s failed", qPrintable(d->fileName));
    emit recordingChanged(false);
}

bool AnswerRecorder::isRecording() const
{
    return d->recording;
}

QString AnswerRecorder::fileName() const
{
    return d->fileName;
}

qint64 AnswerRecorder::recordedFrames() const
{
    std::lock_guard lock(d->mutex);
    return d->written + qint64(d->pending.size());
}

bool AnswerRecorder::writeFailed() const
{
    return d->writeError;
}

qint64 AnswerRecorder::missingFrames() const
{
    std::lock_guard lock(d->mutex);
    return d->missing;
}
