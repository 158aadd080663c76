#include "StationSound.h"

#include "LevelMeter.h"
#include "Main.h"
#include "SoundPagePanel.h"

#include <QComboBox>

StationSound::StationSound(MainWindow &window, SoundSystem &sound, CaptureStream &capture,
                           MediaPlayer &player)
{
    m_panel = new SoundPagePanel(sound, m_failed, player, window.state().tmp());
    window.setSoundPanel(m_panel);
    m_meter = new LevelMeter(sound, capture, m_failed, &window);
    QObject::connect(m_meter, &LevelMeter::levelChanged, &window, [&window](int level) {
        const int page = window.currentPage();
        const QString own = window.levelGaugeOnPage(page);
        window.showLevel(own.isEmpty() ? LevelMeter::GaugeForPage(page) : own, level);
    });
}

void StationSound::clearDeviceLists()
{
    m_panel->micList()->clear();
    m_panel->outputList()->clear();
}

bool StationSound::initSoundDevices()
{
    m_failed = false;
    if (!m_panel->InitSoundDevices()) {
        m_failed = true;
        return false;
    }
    return true;
}

void StationSound::startLevelMeter()
{
    m_meter->VisualSoundMicLevel();
}

void StationSound::stopLevelMeter()
{
    m_meter->StopMicLevel();
}

void StationSound::showSoundCheck()
{
    m_panel->showSoundCheck();
}
