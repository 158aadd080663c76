#include "WavHeader.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

namespace {
quint32 get32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}
quint16 get16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint16(u[0] | u[1] << 8);
}
// Enough of a format chunk for the extensible form's sub-format tag.
constexpr qint64 kFormatBytesRead = 40;
} // namespace

std::optional<WavInfo> ReadWavHeader(QIODevice &file, WavHeaderProblem *problem, WavInfo *seen)
{
    WavInfo info;
    auto fail = [&](WavHeaderProblem p) -> std::optional<WavInfo> {
        if (problem)
            *problem = p;
        if (seen)
            *seen = info;
        return std::nullopt;
    };
    if (!file.seek(0))
        return fail(WavHeaderProblem::NotRiffWave);
    const qint64 fileSize = file.size();
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return fail(WavHeaderProblem::NotRiffWave);
    bool haveFmt = false;
    while (true) {
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return fail(WavHeaderProblem::NoData);
        const quint32 size = get32(head.constData() + 4);
        const qint64 next = file.pos() + size + (size & 1);
        if (head.startsWith("fmt ")) {
            const QByteArray fmt = file.read(std::min<qint64>(size, kFormatBytesRead));
            if (size < 16 || fmt.size() < 16)
                return fail(WavHeaderProblem::BadFormatChunk);
            info.formatTag = get16(fmt.constData());
            info.channels = get16(fmt.constData() + 2);
            info.sampleRate = int(get32(fmt.constData() + 4));
            info.blockAlign = get16(fmt.constData() + 12);
            info.bitsPerSample = get16(fmt.constData() + 14);
            info.subFormatTag = info.formatTag;
            if (info.formatTag == 0xFFFE && fmt.size() >= 26)
                info.subFormatTag = get16(fmt.constData() + 24); // the sub-format GUID starts with the tag
            info.formatOffset = file.pos() - fmt.size();
            info.formatBytes = size;
            haveFmt = true;
            if (!file.seek(std::min(next, fileSize)))
                return fail(WavHeaderProblem::CutShort);
        } else if (head.startsWith("data")) {
            if (!haveFmt)
                return fail(WavHeaderProblem::DataBeforeFormat);
            // A recording cut off by a crash may count fewer or more bytes
            // than it holds; what the file holds is read.
            info.dataOffset = file.pos();
            info.statedDataBytes = size;
            info.dataBytes = std::min<qint64>(size, fileSize - info.dataOffset);
            return info;
        } else if (!file.seek(std::min(next, fileSize))) { // past the end, no chunk follows
            return fail(WavHeaderProblem::CutShort);
        }
    }
}

std::optional<WavInfo> ReadWavInfo(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<WavInfo> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1").arg(path));
    WavHeaderProblem problem{};
    const std::optional<WavInfo> info = ReadWavHeader(f, &problem);
    if (!info) {
        switch (problem) {
        case WavHeaderProblem::NotRiffWave:
            return fail(QStringLiteral("not a RIFF WAVE file"));
        case WavHeaderProblem::NoData:
            return fail(QStringLiteral("no data chunk"));
        case WavHeaderProblem::BadFormatChunk:
            return fail(QStringLiteral("bad format chunk"));
        case WavHeaderProblem::DataBeforeFormat:
            return fail(QStringLiteral("data before format"));
        case WavHeaderProblem::CutShort:
            return fail(QStringLiteral("truncated chunk"));
        }
    }
    if (info->formatTag != 1 && info->formatTag != 0xFFFE)
        return fail(QStringLiteral("not PCM"));
    if (info->channels <= 0 || info->sampleRate <= 0 || info->blockAlign <= 0)
        return fail(QStringLiteral("bad format"));
    return info;
}
