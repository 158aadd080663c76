// libFuzzer target for the RIFF/WAV reader and what reads through it: the
// header walk over a buffer, the interview audio check, and, over a file,
// the header of the sound library, the analysis's sample reader and the
// reading check's loader. Any bytes must be read or refused, without
// crashing or reading out of bounds.

#include "PcmWavReader.h"
#include "SpeechAudio.h"
#include "VariantFormat.h"
#include "WavHeader.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QString &wavPath()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vemlo-fuzz-wav-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("in.wav"));
    if (!dir.isValid())
        std::abort();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    WavInfo seen;
    const std::optional<WavInfo> info = ReadWavHeader(buffer, nullptr, &seen);
    if (info && (info->dataBytes < 0 || info->dataOffset + info->dataBytes > qint64(size)))
        std::abort(); // the sample data must lie within the bytes
    const QString problem = InterviewAudioProblem(bytes);
    if (!problem.isEmpty() && InterviewAudioMs(bytes) != 0)
        std::abort(); // refused audio has no length

    const QString &path = wavPath();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::abort();
    }
    (void)ReadWavInfo(path);
    PcmWavReader reader;
    if (reader.open(path)) {
        qint64 frames = 0;
        for (std::vector<qint16> block; !(block = reader.read(4096)).empty();)
            frames += qint64(block.size());
        if (frames > reader.frames())
            std::abort();
    }
    QVector<qint16> samples;
    QString error;
    (void)vemlo::reading::readWavAsMono(path, vemlo::reading::kModelSampleRate, &samples, &error);
    return 0;
}
