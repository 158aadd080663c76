#pragma once
// What the units of the variant format library share among themselves: the
// failure they all throw, the names of the scratch files, and the pieces of
// the reading the pack and Base64 units need. Not for other libraries.

#include "VariantFormat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace variantformat {

using Kind = VariantError::Kind;

// Throws a VariantError whose Russian text starts "Не удалось прочитать вариант: ".
[[noreturn]] void fail(Kind kind, const QString &en, const QString &ruDetail, int line = 0);

// "out<k>.jpg", the scratch file of picture k.
QString pictureFileName(int k);

// English name of picture k (1..6), for messages.
const char *pictureTitle(int k);

// Writes bytes to path, replacing it; a file that cannot be written whole
// is removed. False on a failure.
bool writeFile(const QString &path, QByteArrayView bytes);

// text without the control characters and spaces (bytes up to 32) at its ends.
QByteArrayView trimControl(QByteArrayView text);

// "<first character of the pack name>.vrf"; empty when the name is empty.
QString packEntryName(const QString &packFile);

// Base64 as Qt reads it when it stops at errors (fromBase64Encoding with
// AbortOnBase64DecodingErrors: only the alphabet, and "=" only as the last one
// or two characters of a text whose length is a multiple of 4), read from
// lines whose breaks (CR, LF) are not part of the text; textSize is the
// length of the text without them. False on an error.
bool strictBase64Decode(QByteArrayView lines, qsizetype textSize, QByteArray &out);

// The picture chain Base64 -> UTF-8 -> Windows-1251 over a text whose line
// breaks, spaces and other characters outside the alphabet are skipped.
QByteArray decodePicture(QByteArrayView joined);

} // namespace variantformat
