#include "AnswerRecorder.h"

#include <QHash>

#include "AudioErrors.h"
#include "CaptureStream.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// The writer thread wakes this often; the header is rewritten each time and
// a failed write is noticed within this time.
constexpr int WriterPeriodMs = 250;
// Data is synced to disk this often while recording.
constexpr int SyncPeriodMs = 1000;
// The sound this long before a recording starts (the countdown) gives the
// noise floor of its speech figures.
constexpr qint64 NoiseLeadFrames = CaptureStream::SampleRate * 2;

QString samePath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

enum class Outcome { Complete, WriteFailed, MicrophoneLost };

// One recording into one file, from its start until the file is complete.
// Lives as long as its writer thread needs it.
struct Session
{
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<qint16> pending; // taken from the stream, not yet written
    WavWriter writer;
    QString fileName;
    QString key; // absolute path
    qint64 startIndex = 0;
    qint64 endIndex = -1;  // first frame not wanted, once stop has fixed it
    qint64 nextIndex = 0;  // next frame the file wants
    qint64 written = 0;    // frames handed to the file (incl. padding)
    qint64 missing = 0;
    bool accepting = true; // the stream's blocks are still wanted
    bool stopRequested = false;
    bool lost = false;     // the input went away
    bool wake = false;
    QElapsedTimer wall;
    QElapsedTimer sinceStop;
    CaptureStream *stream = nullptr;
    int consumerId = 0;
    int listenerId = 0;
    std::thread thread;
    std::atomic<bool> recording{true};
    std::atomic<bool> complete{false};
    Outcome outcome = Outcome::Complete;
    int error = 0;
    qint64 savedMs = 0;
    speech::SpeechTracker tracker{CaptureStream::SampleRate}; // under mutex

    void consume(qint64 first, const qint16 *data, qsizetype frames)
    {
        std::lock_guard lock(mutex);
        if (!accepting)
            return;
        if (first < startIndex)
            tracker.feedNoise(data, qsizetype(std::min<qint64>(frames, startIndex - first)));
        const qint64 from = std::max(first, nextIndex);
        qint64 to = first + frames;
        if (endIndex >= 0)
            to = std::min(to, endIndex);
        if (from > nextIndex && (endIndex < 0 || nextIndex < endIndex)) {
            // Frames the stream never captured for us: silence keeps the time.
            const qint64 gap = (endIndex >= 0 ? std::min(from, endIndex) : from) - nextIndex;
            missing += gap;
            pending.insert(pending.end(), size_t(gap), qint16(0));
            nextIndex += gap;
        }
        if (to > from) {
            pending.insert(pending.end(), data + (from - first), data + (to - first));
            nextIndex = to;
        }
        wake = true;
        cv.notify_all();
    }

    // Index of the frame being captured now, by the wall clock since start.
    qint64 wallIndex() const
    {
        return startIndex + wall.nsecsElapsed() * CaptureStream::SampleRate / 1000000000LL;
    }

    void requestStop()
    {
        std::lock_guard lock(mutex);
        if (stopRequested)
            return;
        // The file lasts exactly as long as the wall time from start to stop.
        endIndex = wallIndex();
        stopRequested = true;
        recording = false;
        sinceStop.start();
        if (nextIndex > endIndex) {
            // Frames delivered ahead of the stop are not part of the answer.
            const qint64 extra = std::min<qint64>(nextIndex - endIndex, qint64(pending.size()));
            pending.resize(pending.size() - size_t(extra));
            nextIndex = endIndex;
        }
        wake = true;
        cv.notify_all();
    }

    void inputLost()
    {
        std::lock_guard lock(mutex);
        lost = true;
        wake = true;
        cv.notify_all();
    }

    qint64 finalFrames()
    {
        std::lock_guard lock(mutex);
        if (complete)
            return writer.dataBytes() / qint64(sizeof(qint16));
        return endIndex >= 0 ? endIndex - startIndex : -1;
    }

    void run(std::function<void()> done)
    {
        QElapsedTimer sinceSync;
        sinceSync.start();
        std::vector<qint16> chunk;
        std::unique_lock lock(mutex);
        for (;;) {
            cv.wait_for(lock, std::chrono::milliseconds(WriterPeriodMs), [this] { return wake; });
            wake = false;
            if (lost && !stopRequested) {
                // The rest of the answer cannot come: the file ends with what came.
                stopRequested = true;
                recording = false;
                endIndex = nextIndex;
                outcome = Outcome::MicrophoneLost;
                sinceStop.start();
            }
            bool finishing = false;
            if (stopRequested) {
                if (nextIndex >= endIndex) {
                    finishing = true;
                } else if (lost || sinceStop.elapsed() >= AnswerRecorder::StopWaitMs) {
                    // Never delivered in time: silence keeps the length, and it is counted.
                    const qint64 gap = endIndex - nextIndex;
                    missing += gap;
                    pending.insert(pending.end(), size_t(gap), qint16(0));
                    nextIndex = endIndex;
                    finishing = true;
                }
            }
            // A source that delivers ahead of time must not make the file
            // longer than the time recorded so far.
            const qint64 limit = stopRequested ? endIndex : wallIndex();
            const qint64 take = std::clamp<qint64>(limit - startIndex - written, 0, qint64(pending.size()));
            chunk.assign(pending.begin(), pending.begin() + take);
            pending.erase(pending.begin(), pending.begin() + take);
            written += take;
            lock.unlock();

            bool ok = true;
            if (!chunk.empty())
                ok = writer.write(chunk.data(), qint64(chunk.size() * sizeof(qint16)))
                     && writer.updateHeader();
            // A folder removed under the file leaves writes that land nowhere.
            ok = ok && writer.stillInPlace();
            if (ok && sinceSync.elapsed() >= SyncPeriodMs) {
                ok = writer.sync();
                sinceSync.restart();
            }

            lock.lock();
            tracker.feed(chunk.data(), qsizetype(chunk.size()));
            if (!ok) {
                outcome = Outcome::WriteFailed;
                error = writer.lastError();
                break;
            }
            if (finishing && pending.empty())
                break;
        }
        accepting = false;
        stopRequested = true;
        recording = false;
        pending.clear();
        lock.unlock();

        stream->removeConsumer(consumerId);
        stream->removeListener(listenerId);
        // Header, flush, fsync. After a failure the header names exactly the
        // frames that landed.
        if (!writer.close() && outcome != Outcome::WriteFailed) {
            outcome = Outcome::WriteFailed;
            error = writer.lastError();
        }
        lock.lock();
        savedMs = writer.dataBytes() / qint64(sizeof(qint16)) * 1000 / CaptureStream::SampleRate;
        if (outcome == Outcome::WriteFailed && error == ENOENT)
            savedMs = 0; // the file went with its folder
        complete = true;
        lock.unlock();
        if (outcome == Outcome::WriteFailed)
            qWarning("answer recording: writing %s failed: %s", qPrintable(fileName), std::strerror(error));
        done();
    }
};

struct Waiter
{
    QString key;
    QPointer<QObject> context;
    std::function<void()> then;
};

} // namespace

struct AnswerRecorder::Impl
{
    explicit Impl(CaptureStream &s) : stream(s) {}
    CaptureStream &stream;
    std::shared_ptr<Session> current;
    std::vector<std::shared_ptr<Session>> sessions; // not yet complete and joined
    std::vector<Waiter> waiters;
    int listenerId = 0;
    QString fileName;
    qint64 missing = 0;
    bool writeError = false;
    // Speech figures of each completed recording, by absolute path.
    QHash<QString, speech::AnswerFigures> figures;

    std::shared_ptr<Session> find(const QString &key) const
    {
        for (const auto &s : sessions)
            if (s->key == key)
                return s;
        return nullptr;
    }
};

AnswerRecorder::AnswerRecorder(CaptureStream &stream, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>(stream))
{
    QPointer<AnswerRecorder> self(this);
    d->listenerId =
        stream.addListener([this, self](CaptureStream::Event event, const QString &detail) {
            // On the sound thread; a lost input reaches the sessions directly.
            if (event == CaptureStream::Event::Moved) {
                QMetaObject::invokeMethod(this, [self, detail] {
                    if (self && self->isRecording())
                        emit self->inputMoved(detail);
                }, Qt::QueuedConnection);
            }
        });
}

AnswerRecorder::~AnswerRecorder()
{
    d->stream.removeListener(d->listenerId);
    StopAnswerRecording();
    waitComplete(StopWaitMs + 60000);
    for (auto &s : d->sessions)
        if (s->thread.joinable())
            s->thread.join();
}

bool AnswerRecorder::CreateNewWave(const QString &newFileName)
{
    // No recording may still be writing into that file.
    if (const auto s = d->find(samePath(newFileName))) {
        if (s == d->current)
            StopAnswerRecording();
        waitComplete();
    }
    if (QFileInfo::exists(newFileName))
        QFile::remove(newFileName);
    return CreateNewWaveFile(newFileName);
}

void AnswerRecorder::StartAnswerRecording(const QString &fileName)
{
    StopAnswerRecording();
    CreateNewWave(fileName);
    CaptureStream &stream = d->stream;
    QString why;
    if (!stream.isRunning() && !stream.start(&why, true))
        throw EAudioError(QStringLiteral("Не удалось начать запись: %1").arg(why));

    auto s = std::make_shared<Session>();
    QString error;
    if (!s->writer.open(fileName, CaptureStream::SampleRate, CaptureStream::Channels,
                        CaptureStream::BitsPerSample, &error))
        throw EAudioError(QStringLiteral("Не удалось создать файл %1: %2").arg(fileName, error));

    // The frame being captured at this very moment is the first one.
    s->fileName = fileName;
    s->stream = &stream;
    s->key = samePath(fileName);
    s->pending.reserve(CaptureStream::SampleRate * 2);
    s->wall.start();
    s->startIndex = stream.captureIndex();
    s->nextIndex = s->startIndex;
    d->fileName = fileName;
    d->missing = 0;
    d->writeError = false;
    d->current = s;
    d->sessions.push_back(s);
    s->listenerId = stream.addListener([raw = s.get()](CaptureStream::Event event, const QString &) {
        if (event == CaptureStream::Event::Lost)
            raw->inputLost();
    });
    s->consumerId = stream.addConsumer(
        [raw = s.get()](qint64 first, const qint16 *data, qsizetype n) { raw->consume(first, data, n); },
        std::max<qint64>(0, s->startIndex - NoiseLeadFrames));

    QPointer<AnswerRecorder> self(this);
    Session *raw = s.get();
    s->thread = std::thread([this, self, raw] {
        raw->run([this, raw] {
            QMetaObject::invokeMethod(this, [this, raw] {
                // The session's thread has returned or is about to.
                std::shared_ptr<Session> s;
                for (auto it = d->sessions.begin(); it != d->sessions.end(); ++it)
                    if (it->get() == raw) {
                        s = *it;
                        d->sessions.erase(it);
                        break;
                    }
                if (!s)
                    return;
                if (s->thread.joinable())
                    s->thread.join();
                const bool wasCurrent = d->current == s;
                {
                    std::lock_guard lock(s->mutex);
                    d->figures.insert(s->key, s->tracker.figures());
                }
                if (wasCurrent) {
                    d->current.reset();
                    d->missing = s->missing;
                    d->writeError = s->outcome == Outcome::WriteFailed;
                }
                if (s->outcome == Outcome::WriteFailed)
                    emit writeFailedAt(s->fileName, reasonText(s->error), s->savedMs);
                else if (s->outcome == Outcome::MicrophoneLost)
                    emit microphoneLost(s->fileName, s->savedMs);
                if (wasCurrent && s->outcome != Outcome::Complete)
                    emit recordingChanged(false);
                emit recordingFinished(s->fileName);
                // Those waiting for this file, unless another recording of it
                // has started meanwhile.
                if (d->find(s->key))
                    return;
                std::vector<Waiter> due;
                for (auto it = d->waiters.begin(); it != d->waiters.end();) {
                    if (it->key == s->key) {
                        due.push_back(std::move(*it));
                        it = d->waiters.erase(it);
                    } else {
                        ++it;
                    }
                }
                for (auto &w : due)
                    if (w.context)
                        w.then();
            }, Qt::QueuedConnection);
        });
    });
    emit recordingChanged(true);
}

void AnswerRecorder::StopAnswerRecording()
{
    if (!d->current)
        return;
    const bool wasRecording = d->current->recording;
    d->current->requestStop();
    if (wasRecording)
        emit recordingChanged(false);
}

bool AnswerRecorder::isRecording() const
{
    return d->current && d->current->recording;
}

QString AnswerRecorder::fileName() const
{
    return d->fileName;
}

qint64 AnswerRecorder::recordedFrames() const
{
    if (!d->current)
        return 0;
    std::lock_guard lock(d->current->mutex);
    return d->current->written + qint64(d->current->pending.size());
}

bool AnswerRecorder::writeFailed() const
{
    if (d->current && d->current->complete)
        return d->current->outcome == Outcome::WriteFailed;
    return d->writeError;
}

qint64 AnswerRecorder::missingFrames() const
{
    if (!d->current)
        return d->missing;
    std::lock_guard lock(d->current->mutex);
    return d->current->missing;
}

bool AnswerRecorder::isComplete(const QString &fileName) const
{
    const auto s = d->find(samePath(fileName));
    return !s || s->complete;
}

qint64 AnswerRecorder::finalLengthMs(const QString &fileName) const
{
    const auto s = d->find(samePath(fileName));
    if (!s)
        return -1;
    const qint64 frames = s->finalFrames();
    return frames < 0 ? -1 : frames * 1000 / CaptureStream::SampleRate;
}

void AnswerRecorder::whenComplete(const QString &fileName, QObject *context, std::function<void()> then)
{
    const QString key = samePath(fileName);
    if (!d->find(key)) {
        then();
        return;
    }
    d->waiters.push_back({key, QPointer<QObject>(context), std::move(then)});
}

bool AnswerRecorder::waitComplete(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (auto &s : d->sessions) {
        if (s == d->current && s->recording)
            continue;
        while (!s->complete && clock.elapsed() < timeoutMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!s->complete)
            return false;
    }
    // Deliver what the sessions posted, so that the signals come before this returns.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return true;
}

QString AnswerRecorder::reasonText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске нет места");
    case EFBIG:
        return QStringLiteral("файл ответа превысил допустимый размер");
    case ENOENT:
    case ESTALE:
    case ENOTDIR:
        return QStringLiteral("папка с ответами удалена или недоступна");
    case EROFS:
        return QStringLiteral("диск защищён от записи");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа к папке с ответами");
    case EIO:
        return QStringLiteral("ошибка чтения или записи диска");
    default:
        return QString::fromLocal8Bit(std::strerror(error ? error : EIO));
    }
}

QString AnswerRecorder::savedText(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::optional<speech::AnswerFigures> AnswerRecorder::speechFigures(const QString &fileName) const
{
    const auto it = d->figures.constFind(samePath(fileName));
    if (it == d->figures.constEnd())
        return std::nullopt;
    return *it;
}
