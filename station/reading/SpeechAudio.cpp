#include "SpeechAudio.h"

#include "FileReasons.h"
#include "WavHeader.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

namespace vemlo::reading {

namespace {

quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(p));
}

} // namespace

bool readWavAsMono(const QString &path, int targetRate, QVector<qint16> *samples, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(CannotOpenRu(path));
    const QString shown = QDir::toNativeSeparators(path);
    WavHeaderProblem problem{};
    const std::optional<WavInfo> info = ReadWavHeader(f, &problem);
    if (!info) {
        switch (problem) {
        case WavHeaderProblem::NotRiffWave:
            return fail(QStringLiteral("Файл «%1» — не WAV-файл").arg(shown));
        case WavHeaderProblem::BadFormatChunk:
            return fail(QStringLiteral("В файле «%1» повреждено описание формата").arg(shown));
        case WavHeaderProblem::DataBeforeFormat:
            return fail(QStringLiteral("В файле «%1» звук записан раньше описания формата").arg(shown));
        case WavHeaderProblem::NoData:
        case WavHeaderProblem::CutShort:
            break;
        }
        return fail(QStringLiteral("В файле «%1» нет звуковых данных").arg(shown));
    }
    const int channels = info->channels;
    const int rate = info->sampleRate;
    if (info->subFormatTag != 1 || info->bitsPerSample != 16 || channels < 1 || channels > 2 || rate < 8000
        || rate > 192000)
        return fail(QStringLiteral("Файл «%1» не разобрать: проверка чтения разбирает только "
                                   "WAV-файлы PCM, 16 бит, моно или стерео")
                        .arg(shown));
    // A header written before a crash may claim more than the file holds,
    // and one written while recording may claim nothing yet.
    const qint64 bytes = info->statedDataBytes == 0 ? f.size() - info->dataOffset : info->dataBytes;
    const qint64 frames = bytes / (2 * channels);
    const QByteArray raw = f.read(frames * 2 * channels);
    QVector<qint16> mono(frames);
    const char *p = raw.constData();
    for (qint64 i = 0; i < frames; ++i) {
        if (channels == 1) {
            mono[i] = qint16(le16(p + 2 * i));
        } else {
            const int l = qint16(le16(p + 4 * i));
            const int r = qint16(le16(p + 4 * i + 2));
            mono[i] = qint16((l + r) / 2);
        }
    }
    *samples = resampleMono(mono, rate, targetRate);
    return true;
}

QVector<qint16> resampleMono(const QVector<qint16> &in, int fromRate, int toRate)
{
    if (fromRate == toRate || in.isEmpty() || fromRate <= 0 || toRate <= 0)
        return in;
    // Output sample j sits at input position j * fromRate / toRate. Its
    // fractional part takes only toRate / gcd distinct values, so the filter
    // weights are computed once per phase.
    const int g = std::gcd(fromRate, toRate);
    const qint64 phases = toRate / g;
    const double cutoff = 0.45 * std::min(1.0, double(toRate) / fromRate); // cycles per input sample
    const int half = int(std::ceil(8.0 / (2.0 * cutoff))); // about 8 zero crossings each side
    const int taps = 2 * half;
    const double pi = std::numbers::pi;
    auto weights = [&](double frac, double *w) {
        double norm = 0.0;
        for (int i = 0; i < taps; ++i) {
            const double x = frac + double(half - 1 - i); // distance from tap to the output point
            const double arg = 2.0 * cutoff * x;
            const double sinc = std::abs(arg) < 1e-12 ? 1.0 : std::sin(pi * arg) / (pi * arg);
            const double win = 0.5 + 0.5 * std::cos(pi * x / (half + 1)); // Hann window
            w[i] = sinc * win;
            norm += w[i];
        }
        for (int i = 0; i < taps; ++i)
            w[i] /= norm; // unity gain at DC
    };
    const bool tabled = phases <= 4096;
    std::vector<double> table(tabled ? size_t(phases * taps) : size_t(taps));
    if (tabled)
        for (qint64 p = 0; p < phases; ++p)
            weights(double(p * g) / toRate, table.data() + p * taps);

    const qint64 n = in.size();
    const qint64 outLen = n * toRate / fromRate;
    QVector<qint16> out(outLen);
    const qint16 *src = in.constData();
    for (qint64 j = 0; j < outLen; ++j) {
        const qint64 num = j * fromRate;
        const qint64 centre = num / toRate;
        const qint64 rem = num % toRate;
        const double *w;
        if (tabled) {
            w = table.data() + (rem / g) * taps;
        } else {
            weights(double(rem) / toRate, table.data());
            w = table.data();
        }
        const qint64 first = centre - half + 1;
        double acc = 0.0;
        if (first >= 0 && first + taps <= n) {
            for (int i = 0; i < taps; ++i)
                acc += w[i] * src[first + i];
        } else {
            for (int i = 0; i < taps; ++i) {
                const qint64 k = first + i;
                if (k >= 0 && k < n)
                    acc += w[i] * src[k];
            }
        }
        out[j] = qint16(std::clamp<long>(std::lround(acc), -32768L, 32767L));
    }
    return out;
}

} // namespace vemlo::reading
