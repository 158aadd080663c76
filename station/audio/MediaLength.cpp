/*
 * Works out the playing time of a media file in milliseconds from its bytes. The first bytes
 * choose the path: RIFF goes to the WAV reader, other content is read whole and searched for MPEG
 * audio frames. That search skips a leading ID3v2 tag and looks for a first frame it can confirm;
 * the length then comes from the frame count in a Xing/Info tag or from walking the frames one by
 * one. parseHeader serves both the search and the walk, and a failure comes back as an empty
 * result.
 */
#include "MediaLength.h"

#include "WavFile.h"

#include <QFile>

namespace {

struct FrameHeader
{
    int sampleRate = 0;
    int samplesPerFrame = 0;
    int frameBytes = 0;
    int sideInfoBytes = 0; // Layer III: where a Xing/Info tag starts after the header
};

// Reads four bytes, so the caller must make sure they exist. Reserved field values are refused,
// which helps the search tell a header from other data.
std::optional<FrameHeader> parseHeader(const uchar *h)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (h[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (h[1] >> 1) & 3;   // 3 Layer I, 2 Layer II, 1 Layer III
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    const bool mono = (h[3] >> 6) == 3;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static const int rates[3] = {44100, 48000, 32000};
    static const int v1l1[15] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
    static const int v1l2[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static const int v1l3[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int v2l1[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
    static const int v2l23[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const bool v1 = version == 3;
    FrameHeader f;
    // The table holds the MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them, as in
    // 44100, 22050, 11025.
    f.sampleRate = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    int kbps;
    if (layer == 3)
        kbps = v1 ? v1l1[bitrateIndex] : v2l1[bitrateIndex];
    else if (layer == 2)
        kbps = v1 ? v1l2[bitrateIndex] : v2l23[bitrateIndex];
    else
        kbps = v1 ? v1l3[bitrateIndex] : v2l23[bitrateIndex];
    const int bps = kbps * 1000;
    if (layer == 3) {
        f.samplesPerFrame = 384;
        f.frameBytes = (12 * bps / f.sampleRate + padding) * 4;
    } else if (layer == 2) {
        f.samplesPerFrame = 1152;
        f.frameBytes = 144 * bps / f.sampleRate + padding;
    } else {
        f.samplesPerFrame = v1 ? 1152 : 576;
        // The division rounds down and the padding bit adds one byte: MPEG-1 at 128 kbps and 44100
        // Hz gives 417 bytes, or 418 with padding.
        f.frameBytes = (v1 ? 144 : 72) * bps / f.sampleRate + padding;
        f.sideInfoBytes = v1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    }
    if (f.frameBytes < 4)
        return std::nullopt;
    return f;
}

quint32 be32(const uchar *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

std::optional<qint64> mp3Length(const QByteArray &data)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype n = data.size();
    qsizetype pos = 0;
    // ID3v2 tag in front.
    if (n >= 10 && p[0] == 'I' && p[1] == 'D' && p[2] == '3') {
        // Each size byte carries seven bits: 00 00 02 01 means 2 * 128 + 1 = 257, so with the ten
        // header bytes the search starts at 267. Flag 0x10 stands for a footer of ten more bytes.
        const qsizetype size = (p[6] & 0x7F) << 21 | (p[7] & 0x7F) << 14 | (p[8] & 0x7F) << 7 | (p[9] & 0x7F);
        pos = 10 + size + ((p[5] & 0x10) ? 10 : 0);
    }
    // The first frame: a header followed by another valid header.
    std::optional<FrameHeader> first;
    // For a tiny file or a tag size beyond the file this is not above pos, so the loop does not
    // run and the result is empty.
    const qsizetype searchEnd = std::min<qsizetype>(n - 4, pos + 64 * 1024);
    for (; pos < searchEnd; ++pos) {
        first = parseHeader(p + pos);
        if (!first)
            continue;
        const qsizetype next = pos + first->frameBytes;
        if (next + 4 <= n && parseHeader(p + next))
            break;
        // The last frame has no successor, so ending exactly at the end of the file confirms it
        // instead.
        if (next == n)
            break;
        // Without the reset, a rejected candidate would still count as found when the search runs
        // out.
        first.reset();
    }
    if (!first)
        return std::nullopt;
    // Xing/Info frame with the frame count.
    if (first->sideInfoBytes > 0) {
        const qsizetype tag = pos + 4 + first->sideInfoBytes;
        if (tag + 12 <= n && (memcmp(p + tag, "Xing", 4) == 0 || memcmp(p + tag, "Info", 4) == 0)) {
            const quint32 flags = be32(p + tag + 4);
            if (flags & 1) {
                const quint32 frames = be32(p + tag + 8);
                // 2297 frames of 1152 samples at 44100 Hz give 60003 ms. The 64-bit product has
                // room for the largest 32-bit frame count.
                return qint64(frames) * first->samplesPerFrame * 1000 / first->sampleRate;
            }
        }
    }
    // Otherwise count the frames.
    qint64 samples = 0;
    int rate = first->sampleRate;
    while (pos + 4 <= n) {
        const auto f = parseHeader(p + pos);
        if (!f || f->sampleRate != rate)
            break; // trailing tag or damage: the audio ends here
        samples += f->samplesPerFrame;
        pos += f->frameBytes;
    }
    return samples * 1000 / rate;
}

} // namespace

std::optional<qint64> MediaFileLengthMs(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<qint64> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open the file"));
    // peek leaves the read position at the start, so readAll further down still gets the whole
    // file.
    const QByteArray head = f.peek(12);
    if (head.startsWith("RIFF")) {
        QString why;
        const auto info = ReadWavInfo(path, &why);
        if (!info)
            return fail(why);
        return info->lengthMs();
    }
    // Melodies are a few megabytes; the whole file is read once.
    constexpr qint64 MaxBytes = 256LL * 1024 * 1024;
    if (f.size() > MaxBytes)
        return fail(QStringLiteral("file too large"));
    const auto len = mp3Length(f.readAll());
    if (!len)
        return fail(QStringLiteral("not a WAV or MP3 file"));
    return len;
}
