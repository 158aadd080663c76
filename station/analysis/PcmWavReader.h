#pragma once
// Reads the samples of a PCM WAV file as 16-bit mono, block by block: 8-bit
// samples are widened, channels are mixed. Used to analyse recordings; the
// station's own recordings are 16-bit mono already.

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <vector>

class PcmWavReader
{
public:
    // False and a Russian message naming the file in *error when it cannot be
    // opened, is not a RIFF WAVE file, or holds another sample format.
    bool open(const QString &path, QString *error = nullptr);

    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    int bitsPerSample() const { return m_bits; }
    qint64 frames() const { return m_frames; } // sample frames the data chunk holds
    qint64 lengthMs() const { return m_rate > 0 ? m_frames * 1000 / m_rate : 0; }

    // Up to maxFrames mixed mono samples; an empty vector at the end. A file
    // cut short ends early without an error.
    std::vector<qint16> read(qsizetype maxFrames);

private:
    QFile m_file;
    int m_rate = 0;
    int m_channels = 0;
    int m_bits = 0;
    qint64 m_frames = 0;
    qint64 m_framesLeft = 0;
};
