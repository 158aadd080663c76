#pragma once
// The sound page's devices and level meter over the sound system, and the
// sound check. It owns the flag of a failed sound set-up, which the device
// panel and the level meter raise.

#include "SoundService.h"

class CaptureStream;
class LevelMeter;
class MainWindow;
class MediaPlayer;
class SoundPagePanel;
class SoundSystem;

class StationSound final : public SoundService {
public:
    // The device panel goes into the window's sound page; the meter's level
    // goes to the gauge of the page in view. The meter reads `capture`.
    StationSound(MainWindow &window, SoundSystem &sound, CaptureStream &capture, MediaPlayer &player);

    void clearDeviceLists() override;
    bool initSoundDevices() override;
    void startLevelMeter() override;
    void stopLevelMeter() override;
    void showSoundCheck() override;
    bool soundFailed() const override { return m_failed; }

private:
    bool m_failed = false;
    SoundPagePanel *m_panel = nullptr; // in the window's sound page
    LevelMeter *m_meter = nullptr;     // a child of the window
};
