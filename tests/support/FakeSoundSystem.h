#pragma once
// In-memory sound system for tests: devices, defaults and volumes as the
// test sets them, and set-up calls that fail on request.

#include "SoundSystem.h"

#include <algorithm>

class FakeSoundSystem : public SoundSystem {
public:
    struct Dev {
        SoundDevice dev;
        std::optional<double> volume = 1.0;
    };
    bool serverUp = true;
    QList<Dev> inputs, outputs;
    QString defaultInput, defaultOutput;
    int failSetDefault = 0; // next calls of setDefaultDevice that fail
    int setDefaultCalls = 0;

    bool available() override { return serverUp; }

    QList<SoundDevice> devices(SoundDir dir) override
    {
        QList<SoundDevice> out;
        if (!serverUp)
            return out;
        for (const Dev &d : list(dir))
            out.append(d.dev);
        return out;
    }

    QString defaultDevice(SoundDir dir) override
    {
        if (!serverUp)
            return {};
        return dir == SoundDir::Capture ? defaultInput : defaultOutput;
    }

    int setDefaultDevice(SoundDir dir, const QString &id) override
    {
        ++setDefaultCalls;
        if (failSetDefault > 0) {
            --failSetDefault;
            return -2;
        }
        const auto &l = list(dir);
        if (std::none_of(l.begin(), l.end(), [&](const Dev &d) { return d.dev.id == id; }))
            return -1;
        (dir == SoundDir::Capture ? defaultInput : defaultOutput) = id;
        return 0;
    }

    std::optional<double> volume(SoundDir dir, const QString &id = QString()) override
    {
        const QString want = id.isEmpty() ? defaultDevice(dir) : id;
        for (const Dev &d : list(dir))
            if (d.dev.id == want)
                return d.volume;
        return std::nullopt;
    }

    bool setVolume(SoundDir dir, const QString &id, double scalar) override
    {
        const QString want = id.isEmpty() ? defaultDevice(dir) : id;
        for (Dev &d : list(dir))
            if (d.dev.id == want && d.volume) {
                d.volume = scalar;
                return true;
            }
        return false;
    }

private:
    QList<Dev> &list(SoundDir dir) { return dir == SoundDir::Capture ? inputs : outputs; }
};
