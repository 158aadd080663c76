#include "SoundSystem.h"
#include "PulseContext.h"

#include <pulse/pulseaudio.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <functional>

// ---- slider mapping ----

int SliderFromVolume(double scalar)
{
    // nearbyint rounds ties to even in the default rounding mode.
    const double r = std::nearbyint(std::clamp(scalar, 0.0, 1.0) * 100.0);
    return 100 - int(r);
}

double VolumeFromSlider(int position)
{
    position = std::clamp(position, 0, 100);
    return double(float(100 - position) / 100.0f);
}

// ---- PulseAudio ----

namespace {

constexpr int TimeoutMs = 5000;

class PulseSoundSystem : public SoundSystem
{
public:
    PulseSoundSystem() = default;
    ~PulseSoundSystem() override { disconnect(); }

    bool available() override { return connect(); }

    QList<SoundDevice> devices(SoundDir dir) override
    {
        Query q;
        q.dir = dir;
        run(q, [&](pa_context *c) {
            return dir == SoundDir::Capture
                ? pa_context_get_source_info_list(c, &PulseSoundSystem::sourceList, &q)
                : pa_context_get_sink_info_list(c, &PulseSoundSystem::sinkList, &q);
        });
        return q.list;
    }

    QString defaultDevice(SoundDir dir) override
    {
        Query q;
        q.dir = dir;
        run(q, [&](pa_context *c) { return pa_context_get_server_info(c, &PulseSoundSystem::serverInfo, &q); });
        return q.name;
    }

    int setDefaultDevice(SoundDir dir, const QString &id) override
    {
        Query q;
        const QByteArray name = id.toUtf8();
        if (!run(q, [&](pa_context *c) {
                return dir == SoundDir::Capture
                    ? pa_context_set_default_source(c, name.constData(), &PulseSoundSystem::success, &q)
                    : pa_context_set_default_sink(c, name.constData(), &PulseSoundSystem::success, &q);
            }))
            return -PA_ERR_CONNECTIONREFUSED;
        return q.ok ? 0 : -std::max(1, q.error);
    }

    std::optional<double> volume(SoundDir dir, const QString &id) override
    {
        const QString name = id.isEmpty() ? defaultDevice(dir) : id;
        if (name.isEmpty())
            return std::nullopt;
        Query q;
        q.dir = dir;
        const QByteArray n = name.toUtf8();
        run(q, [&](pa_context *c) {
            return dir == SoundDir::Capture
                ? pa_context_get_source_info_by_name(c, n.constData(), &PulseSoundSystem::deviceOne<pa_source_info>, &q)
                : pa_context_get_sink_info_by_name(c, n.constData(), &PulseSoundSystem::deviceOne<pa_sink_info>, &q);
        });
        if (!q.found)
            return std::nullopt;
        return std::min(1.0, double(q.volume) / double(PA_VOLUME_NORM));
    }

    bool setVolume(SoundDir dir, const QString &id, double scalar) override
    {
        const QString name = id.isEmpty() ? defaultDevice(dir) : id;
        if (name.isEmpty())
            return false;
        // Keep the device's channel count: read it first.
        Query info;
        info.dir = dir;
        const QByteArray n = name.toUtf8();
        run(info, [&](pa_context *c) {
            return dir == SoundDir::Capture
                ? pa_context_get_source_info_by_name(c, n.constData(), &PulseSoundSystem::deviceOne<pa_source_info>, &info)
                : pa_context_get_sink_info_by_name(c, n.constData(), &PulseSoundSystem::deviceOne<pa_sink_info>, &info);
        });
        if (!info.found)
            return false;
        pa_cvolume cv;
        const auto v = pa_volume_t(std::lround(std::clamp(scalar, 0.0, 1.0) * PA_VOLUME_NORM));
        pa_cvolume_set(&cv, std::max(1, info.channels), v);
        Query q;
        run(q, [&](pa_context *c) {
            return dir == SoundDir::Capture
                ? pa_context_set_source_volume_by_name(c, n.constData(), &cv, &PulseSoundSystem::success, &q)
                : pa_context_set_sink_volume_by_name(c, n.constData(), &cv, &PulseSoundSystem::success, &q);
        });
        return q.ok;
    }

private:
    struct Query
    {
        SoundDir dir = SoundDir::Playback;
        QList<SoundDevice> list;
        QString name;
        bool found = false;
        bool ok = false;
        int error = 0;
        pa_volume_t volume = 0;
        int channels = 0;
        pa_threaded_mainloop *loop = nullptr;
    };

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;

    static void contextState(pa_context *, void *loop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0);
    }

    bool connect()
    {
        if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
            return true;
        disconnect();
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return false;
        m_context = NewSocketOnlyPulseContext(pa_threaded_mainloop_get_api(m_loop), "VemloEGE devices");
        if (!m_context) {
            disconnect();
            return false;
        }
        pa_context_set_state_callback(m_context, &PulseSoundSystem::contextState, m_loop);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
            || pa_threaded_mainloop_start(m_loop) < 0) {
            disconnect();
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        pa_threaded_mainloop_lock(m_loop);
        bool ready = false;
        for (;;) {
            const pa_context_state_t st = pa_context_get_state(m_context);
            if (st == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(st) || clock.elapsed() > TimeoutMs)
                break;
            pa_threaded_mainloop_wait(m_loop);
        }
        pa_threaded_mainloop_unlock(m_loop);
        if (!ready)
            disconnect();
        return ready;
    }

    void disconnect()
    {
        if (!m_loop)
            return;
        if (m_context) {
            pa_threaded_mainloop_lock(m_loop);
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            pa_threaded_mainloop_unlock(m_loop);
            m_context = nullptr;
        }
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }

    // Starts one operation and waits for it to finish. The callbacks signal
    // the main loop through Query::loop.
    template <typename Start>
    bool run(Query &q, Start start)
    {
        if (!connect())
            return false;
        q.loop = m_loop;
        pa_threaded_mainloop_lock(m_loop);
        pa_operation *op = start(m_context);
        if (!op) {
            pa_threaded_mainloop_unlock(m_loop);
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (clock.elapsed() > TimeoutMs) {
                pa_operation_cancel(op);
                break;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
        const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
        pa_operation_unref(op);
        pa_threaded_mainloop_unlock(m_loop);
        return done;
    }

    static void sourceList(pa_context *, const pa_source_info *i, int eol, void *u)
    {
        auto *q = static_cast<Query *>(u);
        if (eol == 0 && i && i->monitor_of_sink == PA_INVALID_INDEX)
            q->list.append({QString::fromUtf8(i->name), QString::fromUtf8(i->description)});
        wake(q);
    }
    static void sinkList(pa_context *, const pa_sink_info *i, int eol, void *u)
    {
        auto *q = static_cast<Query *>(u);
        if (eol == 0 && i)
            q->list.append({QString::fromUtf8(i->name), QString::fromUtf8(i->description)});
        wake(q);
    }
    // Volume of one device; the same for sources and sinks.
    template <typename Info>
    static void deviceOne(pa_context *, const Info *i, int eol, void *u)
    {
        auto *q = static_cast<Query *>(u);
        if (eol == 0 && i) {
            q->found = true;
            q->volume = pa_cvolume_avg(&i->volume);
            q->channels = i->volume.channels;
        }
        wake(q);
    }
    static void serverInfo(pa_context *, const pa_server_info *i, void *u)
    {
        auto *q = static_cast<Query *>(u);
        if (i) {
            const char *n = q->dir == SoundDir::Capture ? i->default_source_name : i->default_sink_name;
            q->name = n ? QString::fromUtf8(n) : QString();
        }
        wake(q);
    }
    static void success(pa_context *c, int ok, void *u)
    {
        auto *q = static_cast<Query *>(u);
        q->ok = ok != 0;
        if (!ok)
            q->error = pa_context_errno(c);
        wake(q);
    }

    static void wake(Query *q) { pa_threaded_mainloop_signal(q->loop, 0); }
};

} // namespace

std::unique_ptr<SoundSystem> CreatePulseSoundSystem()
{
    return std::make_unique<PulseSoundSystem>();
}
