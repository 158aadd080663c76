// The check of interview question audio: a WAV file of PCM 16-bit mono
// 44100 Hz, read through the analysis library's header reader.

#include "VariantFormat.h"

#include "WavHeader.h"

#include <QBuffer>

namespace {

struct InterviewWav {
    QString problem;
    qint64 dataBytes = 0;
};

// Why the format chunk read into info is not PCM 16-bit mono 44100 Hz
// (plain, or WAVE_FORMAT_EXTENSIBLE of at least 40 bytes with the PCM
// sub-format); empty when it is.
QString formatProblem(const WavInfo &info)
{
    const int tag = info.formatTag == 0xFFFE && info.formatBytes >= 40 ? info.subFormatTag : info.formatTag;
    if (tag == 1 && info.channels == 1 && info.sampleRate == kInterviewAudioRate && info.bitsPerSample == 16)
        return {};
    return QStringLiteral("not PCM 16-bit mono 44100 Hz (format %1, %2 channel(s), %3 Hz, %4 bits)")
        .arg(tag)
        .arg(info.channels)
        .arg(quint32(info.sampleRate))
        .arg(info.bitsPerSample);
}

// Why the header walk stopped, in the words of InterviewAudioProblem. seen
// holds what the walk read before it stopped.
QString headerProblem(WavHeaderProblem problem, const WavInfo &seen, qint64 fileSize)
{
    switch (problem) {
    case WavHeaderProblem::NotRiffWave:
        return QStringLiteral("not a WAV file");
    case WavHeaderProblem::BadFormatChunk:
        return QStringLiteral("the format chunk is damaged");
    case WavHeaderProblem::DataBeforeFormat:
        return QStringLiteral("the sound data comes before the format chunk");
    case WavHeaderProblem::NoData:
    case WavHeaderProblem::CutShort:
        break;
    }
    if (seen.formatBytes == 0)
        return QStringLiteral("the file holds no format chunk");
    if (seen.formatOffset + seen.formatBytes > fileSize)
        return QStringLiteral("the format chunk is damaged");
    const QString format = formatProblem(seen);
    return format.isEmpty() ? QStringLiteral("the file holds no sound data chunk") : format;
}

// A format chunk that formatProblem accepts, within the file, before a
// non-empty "data" chunk that lies within the file.
InterviewWav inspectWav(const QByteArray &wav)
{
    InterviewWav result;
    if (wav.size() > kMaxInterviewAudioSize) {
        result.problem = QStringLiteral("longer than %1 seconds (%2 bytes; at most %3)")
                             .arg(kMaxInterviewAudioSeconds)
                             .arg(wav.size())
                             .arg(kMaxInterviewAudioSize);
        return result;
    }
    QBuffer file;
    file.setData(wav);
    file.open(QIODevice::ReadOnly);
    WavHeaderProblem problem{};
    WavInfo seen;
    const std::optional<WavInfo> info = ReadWavHeader(file, &problem, &seen);
    if (!info)
        result.problem = headerProblem(problem, seen, wav.size());
    else if (const QString format = formatProblem(*info); !format.isEmpty())
        result.problem = format;
    else if (info->statedDataBytes > info->dataBytes)
        result.problem = QStringLiteral("the sound data is cut short");
    else if (info->dataBytes < 2)
        result.problem = QStringLiteral("the file holds no sound");
    else
        result.dataBytes = info->dataBytes;
    return result;
}

} // namespace

QString InterviewAudioProblem(const QByteArray &wav)
{
    return wav.isEmpty() ? QString() : inspectWav(wav).problem;
}

qint64 InterviewAudioMs(const QByteArray &wav)
{
    const InterviewWav info = wav.isEmpty() ? InterviewWav{} : inspectWav(wav);
    return info.problem.isEmpty() ? info.dataBytes / 2 * 1000 / kInterviewAudioRate : 0;
}
