#pragma once
// UTF-8 text turned into Windows-1251 bytes one byte at a time, for the
// variant reader's picture texts, which arrive piece by piece. The code page
// itself is in CodePage.h.

#include "CodePage.h"

namespace cp1251 {

// UnicodeToCp1251(QString::fromUtf8(text)) one byte at a time. It takes
// only well-formed UTF-8 of characters up to U+FFFF (what that conversion
// turns into one byte each); anything else makes put() return false, and
// the caller converts the whole text that way instead.
class Utf8Reader {
public:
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
        const int byte = UnicodeToCp1251(m_code);
        *out++ = byte < 0 ? '?' : char(byte);
        return true;
    }
    // No character left unfinished.
    bool complete() const { return m_need == 0; }

private:
    char32_t m_code = 0;
    char32_t m_min = 0;
    int m_need = 0;
    bool m_atStart = true;
};
} // namespace cp1251
