#pragma once
// The level meter's measure of the 16-bit capture stream: windows of 128 ms
// (BufferFrames meter frames of 1/MeterRate s each, as many stream frames as
// fall in that time), each measured for its peak. One window is open at a
// time; the frames that come while a measured window is with the main thread
// are not measured (the meter tolerates that gap).
//
// The scale is 128 steps of 256 sample values: a sample s lies |s >> 8|
// steps from silence (0 to 128), and the level is steps * 100 / 128 rounded
// to the nearest integer with ties to even (0 to 100).

#include <QtGlobal>

class MeterWindow {
public:
    static constexpr int BufferFrames = 1024; // meter frames per window
    static constexpr int MeterRate = 8000;    // meter frames per second

    explicit MeterWindow(int streamRate) : m_streamRate(streamRate) {}

    // Measures `frames` stream frames. Returns how many it took: all of them,
    // or fewer when the window filled up, and then the window's level is in
    // *level. Takes nothing while closed.
    qsizetype add(const qint16 *data, qsizetype frames, int *level);
    // Starts a new, empty window (the measured one is back from the main thread).
    void open();
    // Takes no more frames until open().
    void close() { m_open = false; }
    bool isOpen() const { return m_open; }

    // Steps from silence of one sample (0 to 128).
    static int Steps(qint16 sample) { return sample < 0 ? -(sample >> 8) : sample >> 8; }
    // Level of a peak in steps (0 to 128).
    static int LevelFromSteps(int steps);
    // Level of a block of samples; 0 for fewer than two.
    static int LevelFromSamples(const qint16 *data, qsizetype frames);

private:
    int m_streamRate;
    bool m_open = false;
    int m_phase = 0;       // stream frames against meter frames
    int m_meterFrames = 0; // meter frames in the window so far
    int m_peak = 0;        // in steps
};
