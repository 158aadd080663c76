#pragma once
// The sound page's devices, the level meter and the sound check.

class SoundService {
public:
    virtual ~SoundService() = default;
    // Empties the microphone and output lists.
    virtual void clearDeviceLists() = 0;
    // Fills both lists and selects the defaults, showing its own messages;
    // false when the system lacks a microphone or an output (the station
    // then cannot run an exam).
    virtual bool initSoundDevices() = 0;
    // Starts the level meter; throws std::exception with a Russian message.
    virtual void startLevelMeter() = 0;
    virtual void stopLevelMeter() = 0;
    // The sound check dialog.
    virtual void showSoundCheck() = 0;
    // The sound system failed to set up (a device or volume could not be
    // set): "Start Test" is refused.
    virtual bool soundFailed() const = 0;
};
