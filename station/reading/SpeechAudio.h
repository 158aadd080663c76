#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

namespace vemlo::reading {

// Sample rate the recogniser's acoustic model expects.
constexpr int kModelSampleRate = 16000;

// Reads a PCM 16-bit WAV file (any rate, mono or stereo; stereo is mixed down)
// and returns it as mono samples at `targetRate`. A data chunk cut short (a
// recording interrupted by a crash) is read up to where the file ends. On
// failure returns false with a one-line Russian explanation naming the file
// in *error.
bool readWavAsMono(const QString &path, int targetRate, QVector<qint16> *samples,
                   QString *error);

// Band-limited resampling of mono 16-bit samples (windowed-sinc interpolation,
// cut-off just below the lower of the two Nyquist frequencies).
QVector<qint16> resampleMono(const QVector<qint16> &in, int fromRate, int toRate);

} // namespace vemlo::reading
