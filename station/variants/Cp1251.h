#pragma once
// Windows-1251 helpers for the variant reader and writer. Byte 0x98 has no
// character in the code page; Windows maps it to U+0098 and back, and so do
// we, because picture data carried through this code page contains that
// byte. Whole-text conversion for INI and variant texts is in Param.h.

#include <QByteArray>
#include <QByteArrayView>

namespace cp1251 {
char16_t toUnicode(unsigned char b);
int fromUnicode(char32_t c); // -1 when the character has no byte

// UTF-8 text -> one Windows-1251 byte per character ('?' when missing).
QByteArray fromUtf8(QByteArrayView utf8);
// Windows-1251 bytes -> UTF-8 text.
QByteArray toUtf8(QByteArrayView bytes);
}
