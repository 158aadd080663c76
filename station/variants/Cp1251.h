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

// fromUtf8 one byte at a time, for text that arrives piece by piece. It
// takes only well-formed UTF-8 of characters up to U+FFFF (what fromUtf8
// turns into one byte each); anything else makes put() return false, and
// the caller converts the whole text with fromUtf8 instead.
class Utf8Reader {
public:
    Utf8Reader();
    // Writes a finished character's byte to *out and advances it.
    bool put(unsigned char b, char *&out)
    {
        if (m_need == 0) {
            const bool first = m_atStart;
            m_atStart = false;
            if (b < 0x80) {
                *out++ = char(b);
                return true;
            }
            if (b >= 0xC2 && b <= 0xDF) {
                m_code = b & 0x1Fu;
                m_need = 1;
                m_min = 0x80;
                return true;
            }
            if (b >= 0xE0 && b <= 0xEF && !(first && b == 0xEF)) {
                m_code = b & 0x0Fu;
                m_need = 2;
                m_min = 0x800;
                return true;
            }
            return false; // stray continuation, 4-byte form, invalid byte, byte-order mark
        }
        if ((b & 0xC0) != 0x80)
            return false;
        m_code = (m_code << 6) | (b & 0x3Fu);
        if (--m_need > 0)
            return true;
        if (m_code < m_min || (m_code >= 0xD800 && m_code <= 0xDFFF))
            return false; // overlong or a surrogate
        *out++ = char(m_code < 0x3000 && m_byCode[m_code] ? m_byCode[m_code] : '?');
        return true;
    }
    // No character left unfinished.
    bool complete() const { return m_need == 0; }

private:
    const unsigned char *m_byCode;
    char32_t m_code = 0;
    char32_t m_min = 0;
    int m_need = 0;
    bool m_atStart = true;
};
}
