#pragma once
// What an answer recording holds: how long the student actually spoke, where
// they paused, whether the sound clipped, and the two verdicts the station
// warns about (an answer that is almost silent, an answer that clipped).
//
// The sound is cut into 50 ms frames. A frame is voiced when its RMS level
// stands clearly above the noise floor and above an absolute minimum.
//
// The noise floor is the level that the quietest NoiseFloorQuantile (10 %) of
// the 50 ms frames stay below (their 10th percentile, in dB relative to full
// scale). It is taken on the sound before the answer (the countdown) when the
// recorder hands that over, else on the answer itself. It is reported as
// measured, whatever its height. Telling voice from background, a floor above
// NoiseFloorCapDbfs is taken as that cap: a steady sound far louder than any
// room noise (a hum, a test tone at NoiseFloorCapDbfs + VoiceMarginDb, -25
// dBFS, or louder) counts as sound, so such a recording is never called
// silent. Nothing to measure, or digital silence, gives the scale's bottom,
// QuietestDbfs.
//
// Every duration comes from sample counts (frames hold their own number of
// samples; a last part shorter than half a frame joins the frame before it)
// and is truncated to whole milliseconds like the length, so no figure
// exceeds the length of the recording.
//
// SpeechTracker is fed sample blocks as they are recorded; AnalyseWavFile
// feeds it a whole file. Both give the same figures for the same samples.

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace speech {

// Length of one analysis frame.
inline constexpr int FrameMs = 50;
// A frame is voiced when its level is at least this much above the noise floor...
inline constexpr double VoiceMarginDb = 10.0;
// ...and at least this loud in any case (dB relative to full scale).
inline constexpr double MinVoiceDbfs = -45.0;
// A noise floor above this is not room noise but sound in its own right.
inline constexpr double NoiseFloorCapDbfs = -35.0;
// The floor is the level that this share of the frames stays below.
inline constexpr double NoiseFloorQuantile = 0.10;
// The bottom of the level scale: no sound to measure, or digital silence.
inline constexpr double QuietestDbfs = -100.0;
// Gaps between voiced frames up to this long still count as speaking time
// (the breaks between words and syllables).
inline constexpr int SpeechBridgeMs = 400;
// A pause is a run of unvoiced frames longer than this.
inline constexpr int LongPauseMs = 3000;
// A sample at or beyond this magnitude is at full scale.
inline constexpr int FullScale = 32767;
// Verdicts: an answer with less voiced time than this is "almost silent"...
inline constexpr int SilentBelowVoicedMs = 2000;
// ...and one with more than this share of frames holding full-scale samples
// clipped.
inline constexpr double ClippedAboveShare = 0.005;
// The sound check records about five seconds, in which a student may well
// say name and class in under the two voiced seconds that make an answer
// almost silent: its recording is almost silent below this.
inline constexpr int SoundCheckSilentBelowVoicedMs = 500;

// Level of a linear RMS (0..32768 scale) in dB relative to full scale; very
// quiet levels give a large negative number rather than minus infinity.
double rmsToDbfs(double rms);

struct AnswerFigures
{
    qint64 lengthMs = 0;       // sound analysed
    qint64 voicedMs = 0;       // voiced frames
    qint64 spokenMs = 0;       // voiced frames with the short breaks between them
    int longPauses = 0;        // unvoiced runs longer than LongPauseMs
    qint64 longestPauseMs = 0; // longest unvoiced run (any length)
    double clippedShare = 0.0; // share of frames holding a full-scale sample
    double noiseFloorDbfs = QuietestDbfs; // 10th percentile of the frame levels
    bool noiseFloorMeasured = false; // from the sound before the answer
    double peakDbfs = QuietestDbfs;  // loudest frame
    bool silent = false;
    bool clipped = false;

    // No frame was voiced: there is nothing to tell of pauses between words.
    bool noSpeech() const { return voicedMs <= 0; }
};

class SpeechTracker
{
public:
    explicit SpeechTracker(int sampleRate = 44100);

    void reset();
    int sampleRate() const { return m_rate; }

    // Sound from before the answer (the countdown): measures the noise floor.
    void feedNoise(const qint16 *samples, qsizetype count);
    // Sound of the answer.
    void feed(const qint16 *samples, qsizetype count);

    // Figures for everything fed so far (a last partial frame included).
    AnswerFigures figures() const;

    qint64 samplesFed() const { return m_samples; }

private:
    struct Frame
    {
        float rms;
        bool clipped;
        int samples; // how many samples it stands for
    };
    struct Accumulator
    {
        double sumSquares = 0;
        int count = 0;
        bool clipped = false;
    };
    void add(Accumulator &acc, std::vector<Frame> &frames, const qint16 *samples, qsizetype count);
    static Frame close(const Accumulator &acc);

    int m_rate;
    int m_frameSamples;
    qint64 m_samples = 0;
    Accumulator m_acc, m_noiseAcc;
    std::vector<Frame> m_frames, m_noise;
};

// Figures of a WAV file (PCM, 8 or 16 bits, any number of channels, which
// are mixed). Nothing and a Russian message in *error for an unreadable file.
std::optional<AnswerFigures> AnalyseWavFile(const QString &path, QString *error = nullptr);

} // namespace speech
