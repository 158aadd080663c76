#pragma once
// Length of a media file read from the file itself, without a player: WAV
// from its header, MP3 from its frames (or its Xing/Info frame count). This
// lets the shared player answer Length at once after Open.

#include <QString>
#include <QtGlobal>
#include <optional>

// Milliseconds, or nothing (with a reason in *error) when the file is neither
// a PCM WAV nor an MPEG audio file.
std::optional<qint64> MediaFileLengthMs(const QString &path, QString *error = nullptr);
