#include "PcmWavReader.h"

#include "FileReasons.h"
#include "WavHeader.h"

#include <QByteArray>
#include <QDir>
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
        return fail(CannotOpenRu(path));
    const QString shown = QDir::toNativeSeparators(path);
    WavHeaderProblem problem{};
    const std::optional<WavInfo> info = ReadWavHeader(m_file, &problem);
    if (!info) {
        switch (problem) {
        case WavHeaderProblem::NotRiffWave:
            return fail(QStringLiteral("Файл «%1» — не WAV-файл").arg(shown));
        case WavHeaderProblem::NoData:
            return fail(QStringLiteral("В файле «%1» нет звуковых данных").arg(shown));
        case WavHeaderProblem::BadFormatChunk:
            return fail(QStringLiteral("В файле «%1» повреждено описание формата").arg(shown));
        case WavHeaderProblem::DataBeforeFormat:
            return fail(QStringLiteral("В файле «%1» звук записан раньше описания формата").arg(shown));
        case WavHeaderProblem::CutShort:
            return fail(QStringLiteral("Файл «%1» обрезан").arg(shown));
        }
    }
    const int tag = info->subFormatTag;
    m_channels = info->channels;
    m_rate = info->sampleRate;
    m_bits = info->bitsPerSample;
    if (tag != 1 || (m_bits != 8 && m_bits != 16) || m_channels < 1 || m_channels > MaxChannels
        || m_rate < 1000 || m_rate > 384000 || info->blockAlign != m_channels * m_bits / 8)
        return fail(QStringLiteral("Файл «%1» не разобрать: разбираются только WAV-файлы PCM "
                                   "с 8 или 16 битами на отсчёт (здесь код формата %2, бит: %3, "
                                   "каналов: %4, частота %5 Гц)")
                        .arg(shown)
                        .arg(tag)
                        .arg(m_bits)
                        .arg(m_channels)
                        .arg(m_rate));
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
