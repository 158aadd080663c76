#pragma once
// Windows-1251, the code page of the settings files and of the variant
// files. Byte 0x98 has no character in the code page; it maps to U+0098 and
// back, as the platform's own conversion does, so that every byte sequence
// survives a read and a write (picture data carried through this code page
// holds that byte).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Decoding: one character per byte.
QString Cp1251ToUnicode(QByteArrayView bytes);
char16_t Cp1251ToUnicode(unsigned char byte);

// Encoding: one byte per UTF-16 unit; a character outside the code page
// becomes "?".
QByteArray UnicodeToCp1251(QStringView text);
// The byte of one character, or -1 when the code page lacks it.
int UnicodeToCp1251(char32_t c);
