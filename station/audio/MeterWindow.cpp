#include "MeterWindow.h"

#include <cmath>

int MeterWindow::LevelFromSteps(int steps)
{
    return int(std::nearbyint(steps * 100 / 128.0));
}

int MeterWindow::LevelFromSamples(const qint16 *data, qsizetype frames)
{
    if (!data || frames <= 1)
        return 0;
    int peak = 0;
    for (qsizetype i = 0; i < frames; ++i)
        peak = qMax(peak, Steps(data[i]));
    return LevelFromSteps(peak);
}

void MeterWindow::open()
{
    m_open = true;
    m_phase = 0;
    m_meterFrames = 0;
    m_peak = 0;
}

qsizetype MeterWindow::add(const qint16 *data, qsizetype frames, int *level)
{
    if (!m_open)
        return 0;
    for (qsizetype i = 0; i < frames; ++i) {
        m_peak = qMax(m_peak, Steps(data[i]));
        // The window ends with the stream frame in which its last meter
        // frame falls.
        m_phase += MeterRate;
        if (m_phase < m_streamRate)
            continue;
        m_phase -= m_streamRate;
        if (++m_meterFrames == BufferFrames) {
            m_open = false;
            *level = LevelFromSteps(m_peak);
            return i + 1;
        }
    }
    return frames;
}
