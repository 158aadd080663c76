#include "CaptureStream.h"
#include "InputCheck.h"
#include "PulseContext.h"

#include <pulse/pulseaudio.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {
// Fragment asked of the server: 64 ms, so the meter gets its 128 ms buffers
// steadily and a recording's end is never far behind.
constexpr int FragmentMs = 64;
constexpr int ConnectTimeoutMs = 5000;
constexpr qint64 HistoryFrames = CaptureStream::SampleRate * 3;
// A new stream delivers its first data only after a second or two (measured:
// 1.2 s on a monitor source); start() can wait for it so that nothing
// recorded later falls into that gap.
constexpr int FirstDataTimeoutMs = 4000;
// Arrival of the blocks of the last few seconds, for the stream clock.
constexpr int AnchorCount = 64;
constexpr qint64 AnchorWindowNs = 4'000'000'000LL;

// The streams in existence, which stop as the running application is
// destroyed (the post routine is added once per application).
std::mutex liveMutex;
std::set<CaptureStream *> liveStreams;
bool stopsWithApplication = false;

void stopWithApplication()
{
    std::lock_guard lock(liveMutex);
    stopsWithApplication = false;
    for (CaptureStream *stream : liveStreams)
        stream->stop();
}

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

struct CaptureStream::Impl
{
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;

    std::atomic<bool> running{false};
    std::atomic<qint64> delivered{0};
    std::atomic<qint64> dropped{0};

    mutable std::mutex mutex; // consumers and the delivered condition
    mutable std::condition_variable cv;
    std::map<int, Consumer> consumers;
    int nextId = 1;
    std::vector<qint16> silence;
    // The last HistoryFrames frames delivered, so that a consumer that joins
    // can start a little in the past (a source that runs ahead of time).
    std::vector<qint16> history = std::vector<qint16>(size_t(HistoryFrames), 0);
    std::map<int, Listener> listeners;
    // When a block arrived and the index one past its end.
    struct Anchor { qint64 ns = 0; qint64 end = 0; };
    Anchor anchors[AnchorCount];
    int anchorNext = 0;
    int anchorCount = 0;
    // After a restart the first block is placed where the clock says it
    // belongs; the gap is sound never captured.
    bool resync = false;
    bool stopping = false; // our own teardown, not a lost input

    // The input the stream runs on (the server's name). It is kept when the
    // stream stops, so that a restart tells an input chosen since from one
    // the server fell back on.
    std::string input;
    // Looks at each input the stream lands on (InputCheck). Until it has
    // told, the blocks that come are held back: a monitor of an output that
    // nobody chose must not reach a recording.
    std::unique_ptr<InputCheck> check;
    bool holding = false;
    std::vector<qint16> held;
    enum class StartVerdict { Pending, Usable, Refused } startVerdict = StartVerdict::Pending;
    // A new stream the server put on a monitor nobody chose is moved to the
    // default input once (PipeWire's session manager puts an application's
    // new streams where one of its streams was last moved to).
    bool movedToDefault = false;
    std::string moveTarget;

    // Index of the frame captured at `ns`: each block's end was captured no
    // later than it arrived, so the earliest estimate is the closest one.
    qint64 estimate(qint64 ns) const
    {
        qint64 best = -1;
        for (int i = 0; i < anchorCount; ++i) {
            const Anchor &a = anchors[i];
            if (ns - a.ns > AnchorWindowNs)
                continue;
            const qint64 e = a.end + (ns - a.ns) * SampleRate / 1'000'000'000LL;
            if (best < 0 || e < best)
                best = e;
        }
        return best;
    }

    void tell(Event event, const QString &detail)
    {
        std::lock_guard lock(mutex);
        for (auto &[id, listener] : listeners)
            listener(event, detail);
    }

    void remember(qint64 first, const qint16 *samples, qsizetype frames)
    {
        for (qsizetype i = 0; i < frames; ++i)
            history[size_t((first + i) % HistoryFrames)] = samples[i];
    }

    void lost()
    {
        const bool was = running.exchange(false);
        cv.notify_all();
        if (was && !stopping)
            tell(Event::Lost, QString());
    }
    static void contextState(pa_context *c, void *self)
    {
        auto *d = static_cast<Impl *>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
            d->lost();
        pa_threaded_mainloop_signal(d->loop, 0);
    }
    static void streamState(pa_stream *s, void *self)
    {
        auto *d = static_cast<Impl *>(self);
        const pa_stream_state_t st = pa_stream_get_state(s);
        if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED)
            d->lost();
        pa_threaded_mainloop_signal(d->loop, 0);
    }
    // The stream is on `name` now: at its start, or the server moved it.
    // Until start() has the verdict, the verdict is the start's.
    void checkInput(const char *name)
    {
        holding = true;
        held.clear();
        check->start(name, input, [this](const InputCheck::Verdict &v) {
            const bool starting = startVerdict == StartVerdict::Pending;
            holding = false;
            if (v.usable) {
                input = v.name;
                std::vector<qint16> past;
                past.swap(held);
                if (!past.empty())
                    deliver(past.data(), qsizetype(past.size()));
                if (starting)
                    startVerdict = StartVerdict::Usable;
                else
                    tell(Event::Moved, v.description);
            } else {
                held.clear();
                if (starting && !movedToDefault && !v.defaultInput.empty() && v.defaultInput != v.name) {
                    moveToDefault(v.defaultInput);
                } else if (starting) {
                    startVerdict = StartVerdict::Refused;
                } else {
                    // Recording from there would take in what the speakers
                    // play: for the student the microphone has gone.
                    pa_stream_set_read_callback(stream, nullptr, nullptr);
                    pa_stream_disconnect(stream);
                    lost();
                }
            }
            pa_threaded_mainloop_signal(loop, 0);
        });
    }
    void moveToDefault(const std::string &name)
    {
        movedToDefault = true;
        moveTarget = name;
        holding = true;
        pa_operation *op = pa_context_move_source_output_by_name(context, pa_stream_get_index(stream),
                                                                 name.c_str(), &Impl::movedByUs, this);
        if (op) {
            pa_operation_unref(op);
        } else {
            holding = false;
            startVerdict = StartVerdict::Refused;
        }
    }
    static void movedByUs(pa_context *, int success, void *self)
    {
        auto *d = static_cast<Impl *>(self);
        if (d->startVerdict != StartVerdict::Pending || d->check->running())
            return; // told by the stream's own move meanwhile
        if (success) {
            d->checkInput(d->moveTarget.c_str());
        } else {
            d->holding = false;
            d->held.clear();
            d->startVerdict = StartVerdict::Refused;
            pa_threaded_mainloop_signal(d->loop, 0);
        }
    }
    static void moved(pa_stream *s, void *self)
    {
        auto *d = static_cast<Impl *>(self);
        const char *name = pa_stream_get_device_name(s);
        if (!name) {
            d->tell(Event::Moved, QString());
        } else if (d->input != name || d->check->running() || d->startVerdict == StartVerdict::Pending) {
            d->checkInput(name);
        }
        // Otherwise it is where it was judged to be already (the server tells
        // of our own move to the default input after its reply).
    }
    static void overflow(pa_stream *, void *self)
    {
        // The server had to throw data away; the next read skips ahead.
        Q_UNUSED(self);
    }
    // Hands a block on to the consumers, with its place in the stream.
    void deliver(const qint16 *samples, qsizetype frames)
    {
        {
            std::lock_guard lock(mutex);
            const qint64 arrived = nowNs();
            qint64 first = delivered.load();
            if (resync) {
                resync = false;
                const qint64 expected = estimate(arrived) - frames;
                if (expected > first) {
                    dropped += expected - first;
                    first = expected;
                }
            }
            for (auto &[id, consumer] : consumers)
                consumer(first, samples, frames);
            remember(first, samples, frames);
            delivered = first + frames;
            anchors[anchorNext] = {arrived, first + frames};
            anchorNext = (anchorNext + 1) % AnchorCount;
            anchorCount = std::min(anchorCount + 1, AnchorCount);
        }
        cv.notify_all();
    }

    static void readable(pa_stream *s, size_t, void *self)
    {
        auto *d = static_cast<Impl *>(self);
        while (pa_stream_readable_size(s) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                break;
            const qsizetype frames = qsizetype(bytes / sizeof(qint16));
            const qint16 *samples = static_cast<const qint16 *>(data);
            if (!data) {
                // A hole: sound the server lost. Keep the clock and hand on silence.
                d->dropped += frames;
                if (d->silence.size() < size_t(frames))
                    d->silence.assign(size_t(frames), 0);
                samples = d->silence.data();
            }
            if (d->holding) {
                const qsizetype room = qsizetype(HistoryFrames) - qsizetype(d->held.size());
                const qsizetype keep = std::min(frames, std::max<qsizetype>(room, 0));
                d->held.insert(d->held.end(), samples, samples + keep);
                d->dropped += frames - keep;
            } else {
                d->deliver(samples, frames);
            }
            pa_stream_drop(s);
        }
    }

    void teardown()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        stopping = true;
        check.reset();
        holding = false;
        held.clear();
        if (stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_moved_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        running = false;
        stopping = false;
    }
};

CaptureStream::CaptureStream() : d(std::make_unique<Impl>())
{
    std::lock_guard lock(liveMutex);
    liveStreams.insert(this);
}

CaptureStream::~CaptureStream()
{
    {
        std::lock_guard lock(liveMutex);
        liveStreams.erase(this);
    }
    stop();
}

bool CaptureStream::start(QString *error, bool waitFirstData)
{
    if (d->running)
        return true;
    // The stream never outlives the application: it stops while the
    // libraries that share the sound server with it are still up, and
    // before the exit-time destructors.
    {
        std::lock_guard lock(liveMutex);
        if (!stopsWithApplication && QCoreApplication::instance()) {
            qAddPostRoutine(&stopWithApplication);
            stopsWithApplication = true;
        }
    }
    d->teardown();
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        d->teardown();
        return false;
    };

    d->loop = pa_threaded_mainloop_new();
    if (!d->loop)
        return fail(QStringLiteral("звуковой сервер недоступен (нет цикла событий)"));
    d->context = NewSocketOnlyPulseContext(pa_threaded_mainloop_get_api(d->loop), "VemloEGE capture");
    if (!d->context)
        return fail(QStringLiteral("звуковой сервер недоступен (нет соединения)"));
    pa_context_set_state_callback(d->context, &Impl::contextState, d.get());
    if (pa_context_connect(d->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(QStringLiteral("нет связи со звуковым сервером"));
    if (pa_threaded_mainloop_start(d->loop) < 0)
        return fail(QStringLiteral("не удалось запустить поток записи звука"));

    QElapsedTimer clock;
    clock.start();
    pa_threaded_mainloop_lock(d->loop);
    for (;;) {
        const pa_context_state_t st = pa_context_get_state(d->context);
        if (st == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(st) || clock.elapsed() > ConnectTimeoutMs) {
            pa_threaded_mainloop_unlock(d->loop);
            return fail(QStringLiteral("не удалось подключиться к звуковому серверу"));
        }
        pa_threaded_mainloop_wait(d->loop);
    }

    d->check = std::make_unique<InputCheck>(d->context);

    pa_sample_spec spec;
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = SampleRate;
    spec.channels = Channels;
    d->stream = pa_stream_new(d->context, "Microphone", &spec, nullptr);
    if (!d->stream) {
        pa_threaded_mainloop_unlock(d->loop);
        return fail(QStringLiteral("не удалось создать поток записи"));
    }
    pa_stream_set_state_callback(d->stream, &Impl::streamState, d.get());
    pa_stream_set_read_callback(d->stream, &Impl::readable, d.get());
    pa_stream_set_overflow_callback(d->stream, &Impl::overflow, d.get());
    pa_stream_set_moved_callback(d->stream, &Impl::moved, d.get());

    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(FragmentMs * PA_USEC_PER_MSEC, &spec));
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                         | PA_STREAM_AUTO_TIMING_UPDATE);
    // Indices go on counting across a restart, so that a recording running
    // through a reconnect keeps its place.
    if (pa_stream_connect_record(d->stream, nullptr, &attr, flags) < 0) {
        pa_threaded_mainloop_unlock(d->loop);
        return fail(QStringLiteral("не удалось открыть устройство записи"));
    }
    for (;;) {
        const pa_stream_state_t st = pa_stream_get_state(d->stream);
        if (st == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(st) || clock.elapsed() > ConnectTimeoutMs) {
            pa_threaded_mainloop_unlock(d->loop);
            return fail(QStringLiteral("не удалось открыть устройство записи"));
        }
        pa_threaded_mainloop_wait(d->loop);
    }
    // The default input may be a monitor of an output the server fell back
    // on when the microphone went away: that is no input to record from.
    d->startVerdict = Impl::StartVerdict::Pending;
    d->movedToDefault = false;
    if (const char *name = pa_stream_get_device_name(d->stream))
        d->checkInput(name);
    else
        d->startVerdict = Impl::StartVerdict::Usable;
    while (d->startVerdict == Impl::StartVerdict::Pending) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(d->stream)) || clock.elapsed() > ConnectTimeoutMs) {
            pa_threaded_mainloop_unlock(d->loop);
            return fail(QStringLiteral("не удалось открыть устройство записи"));
        }
        pa_threaded_mainloop_wait(d->loop);
    }
    if (d->startVerdict == Impl::StartVerdict::Refused) {
        pa_threaded_mainloop_unlock(d->loop);
        return fail(QStringLiteral("микрофон не найден: в системе остались только мониторы вывода звука"));
    }
    {
        std::lock_guard lock(d->mutex);
        d->resync = d->anchorCount > 0;
    }
    d->running = true;
    pa_threaded_mainloop_unlock(d->loop);

    if (waitFirstData)
        waitDelivered(1, FirstDataTimeoutMs);
    return true;
}

void CaptureStream::stop()
{
    d->teardown();
    d->cv.notify_all();
}

bool CaptureStream::isRunning() const
{
    return d->running;
}

qint64 CaptureStream::deliveredIndex() const
{
    return d->delivered;
}

qint64 CaptureStream::captureIndex() const
{
    std::lock_guard lock(d->mutex);
    const qint64 delivered = d->delivered;
    const qint64 e = d->estimate(nowNs());
    // Never before what has arrived, and never further ahead of it than a
    // source that hands out two-second bursts runs (one that stalls is not
    // running on).
    return e < 0 ? delivered : std::clamp<qint64>(e, delivered, delivered + 3 * SampleRate);
}

bool CaptureStream::waitDelivered(qint64 index, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    return d->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return d->delivered >= index || !d->running;
    }) && d->delivered >= index;
}

qint64 CaptureStream::droppedFrames() const
{
    return d->dropped;
}

int CaptureStream::addConsumer(Consumer consumer, qint64 fromIndex)
{
    std::lock_guard lock(d->mutex);
    const qint64 delivered = d->delivered;
    if (fromIndex >= 0 && fromIndex < delivered) {
        // Hand over what was delivered since fromIndex, as far as it is kept.
        std::vector<qint16> past;
        const qint64 from = std::max({fromIndex, delivered - HistoryFrames, qint64(0)});
        past.reserve(size_t(delivered - from));
        for (qint64 i = from; i < delivered; ++i)
            past.push_back(d->history[size_t(i % HistoryFrames)]);
        if (!past.empty())
            consumer(from, past.data(), qsizetype(past.size()));
    }
    const int id = d->nextId++;
    d->consumers.emplace(id, std::move(consumer));
    return id;
}

int CaptureStream::addListener(Listener listener)
{
    std::lock_guard lock(d->mutex);
    const int id = d->nextId++;
    d->listeners.emplace(id, std::move(listener));
    return id;
}

void CaptureStream::removeListener(int id)
{
    std::lock_guard lock(d->mutex);
    d->listeners.erase(id);
}

void CaptureStream::removeConsumer(int id)
{
    std::lock_guard lock(d->mutex);
    d->consumers.erase(id);
}
