#pragma once
// The header of a RIFF WAVE file: the chunks are walked up to the sample
// data. QtCore only; the recorder and player (audio) and the analysis of
// recordings read their files through it.

#include <QString>
#include <QtGlobal>
#include <optional>

class QIODevice;

struct WavInfo
{
    int formatTag = 0;     // as stored: 1 for PCM, 0xFFFE for the extensible form
    int subFormatTag = 0;  // the extensible form's sub-format, else formatTag
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int blockAlign = 0;
    qint64 dataOffset = 0; // file offset of the first sample byte
    qint64 dataBytes = 0;  // bytes of sample data (clamped to what the file holds)
    qint64 statedDataBytes = 0; // bytes of sample data the data chunk states
    qint64 formatOffset = 0;    // file offset of the format chunk's body
    qint64 formatBytes = 0;     // size the format chunk states; 0 before one is read
    qint64 frames() const { return blockAlign > 0 ? dataBytes / blockAlign : 0; }
    qint64 lengthMs() const { return sampleRate > 0 ? frames() * 1000 / sampleRate : 0; }
};

// Why a header could not be read.
enum class WavHeaderProblem {
    NotRiffWave,      // no "RIFF....WAVE" at the start
    NoData,           // the chunks end before a data chunk
    BadFormatChunk,   // a format chunk shorter than 16 bytes
    DataBeforeFormat, // a data chunk before any format chunk
    CutShort,         // a chunk runs past the end of the file
};

// Walks the chunks of an open file from its start to the data chunk and
// leaves the file at the first sample byte. Only the header is checked, not
// the sample format; a format chunk is read up to its first 40 bytes,
// whatever size it claims. When it fails, *seen (if given) holds what was
// read up to there: the last format chunk, if any.
std::optional<WavInfo> ReadWavHeader(QIODevice &file, WavHeaderProblem *problem = nullptr,
                                     WavInfo *seen = nullptr);

// Reads the header of a RIFF WAVE file. Returns nothing (and an explanation in
// *error) when the file is missing or is not a PCM WAV file.
std::optional<WavInfo> ReadWavInfo(const QString &path, QString *error = nullptr);
