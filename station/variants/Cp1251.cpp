// Windows-1251 conversion. Byte 0x98 has no character in the code page;
// Windows maps it to U+0098 and back, and so do we, because picture data
// carried through this code page contains that byte.

#include "Cp1251.h"

#include <QString>

#include <array>

namespace {

constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Reverse map for code points 0x80..0x2FFF: 0 means "not in the code page".
struct Reverse {
    std::array<unsigned char, 0x3000> byCode{};
    Reverse()
    {
        for (int i = 0; i < 128; ++i)
            byCode[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    }
};

const Reverse &reverse()
{
    static const Reverse r;
    return r;
}

} // namespace

namespace cp1251 {

Utf8Reader::Utf8Reader() : m_byCode(reverse().byCode.data())
{
}

char16_t toUnicode(unsigned char b)
{
    return b < 0x80 ? char16_t(b) : kHigh[b - 0x80];
}

int fromUnicode(char32_t c)
{
    if (c < 0x80)
        return int(c);
    if (c < 0x3000) {
        const unsigned char b = reverse().byCode[c];
        if (b)
            return b;
    }
    return -1;
}

QByteArray fromUtf8(QByteArrayView utf8)
{
    // Read as UTF-8 text (malformed sequences become U+FFFD), then one byte
    // per UTF-16 unit, as the Windows conversion does; '?' for what the code
    // page lacks.
    const QString text = QString::fromUtf8(utf8);
    QByteArray out(text.size(), Qt::Uninitialized);
    char *d = out.data();
    const Reverse &r = reverse();
    const char16_t *s = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = s[i];
        unsigned char b;
        if (c < 0x80)
            b = static_cast<unsigned char>(c);
        else if (c < 0x3000 && r.byCode[c])
            b = r.byCode[c];
        else
            b = '?';
        d[i] = char(b);
    }
    return out;
}

QByteArray toUtf8(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const char16_t c = toUnicode(static_cast<unsigned char>(ch));
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace cp1251
