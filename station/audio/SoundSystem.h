#pragma once
// The sound server as the station sees it: inputs and outputs with their
// full names, the default input and output, and their volumes. The PulseAudio
// back-end is made by CreatePulseSoundSystem().

#include <QList>
#include <QString>
#include <memory>
#include <optional>

enum class SoundDir { Playback = 0, Capture = 1 };

struct SoundDevice
{
    QString id;    // the server's name ("alsa_input.pci-...", "microphone")
    QString name;  // the full name shown to the user ("Built-in Audio Analog Stereo")
};

class SoundSystem
{
public:
    virtual ~SoundSystem() = default;
    virtual bool available() = 0;
    // Active devices in the server's order. Capture lists no monitors of outputs.
    virtual QList<SoundDevice> devices(SoundDir dir) = 0;
    virtual QString defaultDevice(SoundDir dir) = 0;              // id, empty when none
    // 0 on success, otherwise a negative error code.
    virtual int setDefaultDevice(SoundDir dir, const QString &id) = 0;
    // Volume scalar 0.0..1.0 of a device (the default one when id is empty);
    // nothing when the device has no volume control.
    virtual std::optional<double> volume(SoundDir dir, const QString &id = QString()) = 0;
    virtual bool setVolume(SoundDir dir, const QString &id, double scalar) = 0;
};

std::unique_ptr<SoundSystem> CreatePulseSoundSystem();

// Slider mapping: 0 at the top is full volume.
int SliderFromVolume(double scalar);   // 100 - round-half-even(scalar * 100)
double VolumeFromSlider(int position); // (100 - position) / 100
