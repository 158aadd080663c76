#include "PcmWavReader.h"

#include "WavHeader.h"

#include <QByteArray>
#include <algorithm>

namespace {
quint16 get16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint16(u[0] | u[1] << 8);
}
constexpr int MaxChannels = 16;
} // namespace

bool PcmWavReader::open(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        m_file.close();
        return false;
    };
    m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, m_file.errorString()));
    WavHeaderProblem problem{};
    const std::optional<WavInfo> info = ReadWavHeader(m_file, &problem);
    if (!info) {
        switch (problem) {
        case WavHeaderProblem::NotRiffWave:
            return fail(QStringLiteral("%1 is not a WAV file").arg(path));
        case WavHeaderProblem::NoData:
            return fail(QStringLiteral("%1 has no sound data").arg(path));
        case WavHeaderProblem::BadFormatChunk:
            return fail(QStringLiteral("%1 has a damaged format block").arg(path));
        case WavHeaderProblem::DataBeforeFormat:
            return fail(QStringLiteral("%1 has sound data before its format").arg(path));
        case WavHeaderProblem::CutShort:
            return fail(QStringLiteral("%1 is cut short").arg(path));
        }
    }
    const int tag = info->subFormatTag;
    m_channels = info->channels;
    m_rate = info->sampleRate;
    m_bits = info->bitsPerSample;
    if (tag != 1 || (m_bits != 8 && m_bits != 16) || m_channels < 1 || m_channels > MaxChannels
        || m_rate < 1000 || m_rate > 384000 || info->blockAlign != m_channels * m_bits / 8)
        return fail(QStringLiteral("%1: only PCM WAV files of 8 or 16 bits can be analysed "
                                   "(format %2, %3 bits, %4 channels)")
                        .arg(path).arg(tag).arg(m_bits).arg(m_channels));
    m_frames = m_framesLeft = info->dataBytes / info->blockAlign;
    return true;
}

std::vector<qint16> PcmWavReader::read(qsizetype maxFrames)
{
    std::vector<qint16> out;
    if (!m_file.isOpen() || m_framesLeft <= 0 || maxFrames <= 0)
        return out;
    const int bytesPerFrame = m_channels * m_bits / 8;
    const qint64 want = std::min<qint64>(maxFrames, m_framesLeft);
    const QByteArray raw = m_file.read(want * bytesPerFrame);
    const qint64 got = raw.size() / bytesPerFrame;
    m_framesLeft = got < want ? 0 : m_framesLeft - got;
    out.resize(size_t(got));
    const char *p = raw.constData();
    for (qint64 i = 0; i < got; ++i) {
        int sum = 0;
        for (int c = 0; c < m_channels; ++c) {
            if (m_bits == 16) {
                sum += qint16(get16(p));
                p += 2;
            } else {
                sum += (int(quint8(*p)) - 128) * 256;
                p += 1;
            }
        }
        out[size_t(i)] = qint16(sum / m_channels);
    }
    return out;
}
