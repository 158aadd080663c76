#include "SpeechAnalysis.h"

#include "PcmWavReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace speech {

namespace {
constexpr double FullScaleRms = 32768.0;
constexpr double QuietestDbfs = -100.0;

double dbToRms(double db)
{
    return FullScaleRms * std::pow(10.0, db / 20.0);
}

// The level below which `share` of the frames stay.
double quantileRms(std::vector<float> levels, double share)
{
    if (levels.empty())
        return 0.0;
    const size_t k = std::min(levels.size() - 1, size_t(double(levels.size()) * share));
    std::nth_element(levels.begin(), levels.begin() + qsizetype(k), levels.end());
    return levels[k];
}
} // namespace

double rmsToDbfs(double rms)
{
    if (rms <= 0.0)
        return QuietestDbfs;
    return std::max(QuietestDbfs, 20.0 * std::log10(rms / FullScaleRms));
}

SpeechTracker::SpeechTracker(int sampleRate)
    : m_rate(sampleRate > 0 ? sampleRate : 44100),
      m_frameSamples(std::max(1, m_rate * FrameMs / 1000))
{
}

void SpeechTracker::reset()
{
    m_samples = 0;
    m_acc = {};
    m_noiseAcc = {};
    m_frames.clear();
    m_noise.clear();
}

SpeechTracker::Frame SpeechTracker::close(const Accumulator &acc)
{
    return Frame{float(std::sqrt(acc.sumSquares / std::max(1, acc.count))), acc.clipped};
}

void SpeechTracker::add(Accumulator &acc, std::vector<Frame> &frames, const qint16 *samples,
                        qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        const int s = samples[i];
        acc.sumSquares += double(s) * double(s);
        if (std::abs(s) >= FullScale)
            acc.clipped = true;
        if (++acc.count == m_frameSamples) {
            frames.push_back(close(acc));
            acc = {};
        }
    }
}

void SpeechTracker::feedNoise(const qint16 *samples, qsizetype count)
{
    if (samples && count > 0)
        add(m_noiseAcc, m_noise, samples, count);
}

void SpeechTracker::feed(const qint16 *samples, qsizetype count)
{
    if (!samples || count <= 0)
        return;
    m_samples += count;
    add(m_acc, m_frames, samples, count);
}

AnswerFigures SpeechTracker::figures() const
{
    AnswerFigures f;
    f.lengthMs = m_samples * 1000 / m_rate;

    std::vector<Frame> frames = m_frames;
    // A last partial frame counts when it holds at least half a frame.
    if (m_acc.count * 2 >= m_frameSamples)
        frames.push_back(close(m_acc));
    if (frames.empty()) {
        f.silent = true;
        return f;
    }

    std::vector<float> levels;
    const bool measured = m_noise.size() >= 4; // at least 0.2 s before the answer
    const std::vector<Frame> &floorFrames = measured ? m_noise : frames;
    levels.reserve(floorFrames.size());
    for (const Frame &fr : floorFrames)
        levels.push_back(fr.rms);
    // Before the answer every frame is room noise (a low quantile still keeps
    // a prompt heard through the microphone out); during the answer only the
    // quietest frames are.
    const double floorRms = quantileRms(std::move(levels), measured ? 0.5 : NoiseFloorQuantile);
    f.noiseFloorMeasured = measured;
    f.noiseFloorDbfs = rmsToDbfs(floorRms);
    const double thresholdDb =
        std::max(MinVoiceDbfs, std::min(f.noiseFloorDbfs, NoiseFloorCapDbfs) + VoiceMarginDb);
    const double threshold = dbToRms(thresholdDb);

    const qint64 frameMs = FrameMs;
    const int bridgeFrames = SpeechBridgeMs / FrameMs;
    qint64 voiced = 0, clippedFrames = 0, spokenFrames = 0;
    qint64 gap = 0;          // unvoiced frames since the last voiced one
    bool anyVoiced = false;
    float peak = 0;
    auto endGap = [&](bool betweenSpeech) {
        const qint64 gapMs = gap * frameMs;
        if (gapMs > LongPauseMs)
            ++f.longPauses;
        f.longestPauseMs = std::max(f.longestPauseMs, gapMs);
        if (betweenSpeech && gap <= bridgeFrames)
            spokenFrames += gap;
        gap = 0;
    };
    for (const Frame &fr : frames) {
        peak = std::max(peak, fr.rms);
        if (fr.clipped)
            ++clippedFrames;
        if (fr.rms >= threshold) {
            endGap(anyVoiced);
            anyVoiced = true;
            ++voiced;
            ++spokenFrames;
        } else {
            ++gap;
        }
    }
    endGap(false);

    f.voicedMs = std::min(f.lengthMs, voiced * frameMs);
    f.spokenMs = std::min(f.lengthMs, spokenFrames * frameMs);
    f.clippedShare = double(clippedFrames) / double(frames.size());
    f.peakDbfs = rmsToDbfs(peak);
    f.silent = f.voicedMs < SilentBelowVoicedMs;
    f.clipped = f.clippedShare > ClippedAboveShare;
    return f;
}

std::optional<AnswerFigures> AnalyseWavFile(const QString &path, QString *error)
{
    PcmWavReader reader;
    if (!reader.open(path, error))
        return std::nullopt;
    SpeechTracker tracker(reader.sampleRate());
    for (;;) {
        const std::vector<qint16> block = reader.read(65536);
        if (block.empty())
            break;
        tracker.feed(block.data(), qsizetype(block.size()));
    }
    return tracker.figures();
}

} // namespace speech
