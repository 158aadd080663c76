#pragma once
// Made-up sound for the analysis tests: tones, noise and speech-like bursts
// at given levels, and WAV files holding them.

#include <QDataStream>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace analysistest {

constexpr int Rate = 44100;

inline double amplitudeOfDbfs(double dbfs) // peak of a sine with that RMS
{
    return 32768.0 * std::pow(10.0, dbfs / 20.0) * std::sqrt(2.0);
}

inline qint16 clamp16(double v)
{
    return qint16(std::clamp(std::lround(v), -32768L, 32767L));
}

class Signal
{
public:
    // A sine of the given RMS level (dB relative to full scale); louder than
    // full scale clips.
    Signal &tone(double seconds, double dbfs, double freq = 440.0)
    {
        const double a = amplitudeOfDbfs(dbfs);
        const qint64 n = qint64(seconds * Rate);
        for (qint64 i = 0; i < n; ++i)
            s.push_back(clamp16(a * std::sin(2 * M_PI * freq * double(s.size()) / Rate)));
        return *this;
    }
    // White noise of the given RMS level.
    Signal &noise(double seconds, double dbfs)
    {
        std::normal_distribution<double> d(0.0, 32768.0 * std::pow(10.0, dbfs / 20.0));
        const qint64 n = qint64(seconds * Rate);
        for (qint64 i = 0; i < n; ++i)
            s.push_back(clamp16(d(rng)));
        return *this;
    }
    Signal &silence(double seconds)
    {
        s.insert(s.end(), size_t(seconds * Rate), 0);
        return *this;
    }
    // Speech-like: syllables (a 150 Hz buzz with harmonics under a smooth
    // envelope) at a level around `dbfs`, with short breaks between them,
    // over room noise at `noiseDbfs`.
    Signal &speech(double seconds, double dbfs, double noiseDbfs = -70.0)
    {
        std::uniform_real_distribution<double> syl(0.12, 0.30), brk(0.05, 0.20), lvl(-4.0, 4.0);
        std::normal_distribution<double> room(0.0, 32768.0 * std::pow(10.0, noiseDbfs / 20.0));
        const size_t end = s.size() + size_t(seconds * Rate);
        while (s.size() < end) {
            const size_t sylN = size_t(syl(rng) * Rate);
            const double a = amplitudeOfDbfs(dbfs + lvl(rng)) / 1.2;
            for (size_t i = 0; i < sylN && s.size() < end; ++i) {
                const double env = std::sin(M_PI * double(i) / double(sylN));
                const double t = double(s.size()) / Rate;
                const double v = std::sin(2 * M_PI * 150 * t) + 0.5 * std::sin(2 * M_PI * 300 * t)
                    + 0.3 * std::sin(2 * M_PI * 450 * t);
                s.push_back(clamp16(a * env * v + room(rng)));
            }
            const size_t brkN = size_t(brk(rng) * Rate);
            for (size_t i = 0; i < brkN && s.size() < end; ++i)
                s.push_back(clamp16(room(rng)));
        }
        return *this;
    }
    // `count` full-scale clicks spread over the sound so far.
    Signal &clicks(int count)
    {
        for (int k = 0; k < count; ++k)
            s[size_t((double(k) + 0.5) * double(s.size()) / count)] = 32767;
        return *this;
    }
    double seconds() const { return double(s.size()) / Rate; }

    std::vector<qint16> s;

private:
    std::mt19937 rng{12345};
};

// A RIFF WAVE file of raw sample bytes with the given format.
inline bool writeWav(const QString &path, const QByteArray &data, int rate = Rate, int channels = 1,
                     int bits = 16, quint16 tag = 1, qint64 declaredBytes = -1)
{
    QByteArray h;
    QDataStream st(&h, QIODevice::WriteOnly);
    st.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataSize = quint32(declaredBytes >= 0 ? declaredBytes : data.size());
    st.writeRawData("RIFF", 4);
    st << quint32(36 + dataSize);
    st.writeRawData("WAVEfmt ", 8);
    st << quint32(16) << tag << quint16(channels) << quint32(rate)
       << quint32(rate * channels * bits / 8) << quint16(channels * bits / 8) << quint16(bits);
    st.writeRawData("data", 4);
    st << dataSize;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(h + data) == h.size() + data.size();
}

inline bool writeWav(const QString &path, const std::vector<qint16> &samples)
{
    return writeWav(path, QByteArray(reinterpret_cast<const char *>(samples.data()),
                                     qsizetype(samples.size() * sizeof(qint16))));
}

} // namespace analysistest
