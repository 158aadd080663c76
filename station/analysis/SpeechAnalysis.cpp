#include "SpeechAnalysis.h"

#include "PcmWavReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace speech {

namespace {
constexpr double FullScaleRms = 32768.0;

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
    return Frame{float(std::sqrt(acc.sumSquares / std::max(1, acc.count))), acc.clipped, acc.count};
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
    const auto toMs = [this](qint64 samples) { return samples * 1000 / m_rate; };
    f.lengthMs = toMs(m_samples);

    std::vector<Frame> frames = m_frames;
    // A last partial frame is judged on its own when it holds at least half
    // a frame; a shorter one is too short to judge and joins the frame
    // before it, so that every sample is in exactly one frame.
    if (m_acc.count * 2 >= m_frameSamples)
        frames.push_back(close(m_acc));
    else if (m_acc.count > 0 && !frames.empty())
        frames.back().samples += m_acc.count;
    if (frames.empty()) {
        f.silent = true;
        return f;
    }

    const bool measured = m_noise.size() >= 4; // at least 0.2 s before the answer
    const std::vector<Frame> &floorFrames = measured ? m_noise : frames;
    std::vector<float> levels;
    levels.reserve(floorFrames.size());
    for (const Frame &fr : floorFrames)
        levels.push_back(fr.rms);
    f.noiseFloorMeasured = measured;
    f.noiseFloorDbfs = rmsToDbfs(quantileRms(std::move(levels), NoiseFloorQuantile));
    const double thresholdDb =
        std::max(MinVoiceDbfs, std::min(f.noiseFloorDbfs, NoiseFloorCapDbfs) + VoiceMarginDb);
    const double threshold = dbToRms(thresholdDb);

    qint64 voiced = 0, spoken = 0; // samples
    qint64 gap = 0;                // samples of the unvoiced run since the last voiced frame
    qint64 clippedFrames = 0;
    bool anyVoiced = false;
    float peak = 0;
    auto endGap = [&](bool betweenSpeech) {
        const qint64 gapMs = toMs(gap);
        if (gapMs > LongPauseMs)
            ++f.longPauses;
        f.longestPauseMs = std::max(f.longestPauseMs, gapMs);
        if (betweenSpeech && gapMs <= SpeechBridgeMs)
            spoken += gap;
        gap = 0;
    };
    for (const Frame &fr : frames) {
        peak = std::max(peak, fr.rms);
        if (fr.clipped)
            ++clippedFrames;
        if (fr.rms >= threshold) {
            endGap(anyVoiced);
            anyVoiced = true;
            voiced += fr.samples;
            spoken += fr.samples;
        } else {
            gap += fr.samples;
        }
    }
    endGap(false);

    f.voicedMs = toMs(voiced);
    f.spokenMs = toMs(spoken);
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
