// Base64 of the variant files: the picture chain (Base64 of the UTF-8 form
// of the JPEG bytes read as Windows-1251) and the plain Base64 of the
// interview audio. One decoder reads both; what differs is what it skips.

#include "VariantFormat.h"
#include "VariantInternal.h"

#include "Cp1251.h"
#include "PathRules.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace variantformat {

namespace {

struct Base64Table {
    std::array<signed char, 256> value{};
    Base64Table()
    {
        value.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    }
};

const Base64Table &base64Table()
{
    static const Base64Table t;
    return t;
}

// How a text is read.
struct Base64Reading {
    // false: every character outside the alphabet is skipped ("=" included)
    // and trailing bits that do not fill a byte are dropped. true: only CR
    // and LF are skipped, any other character outside the alphabet is an
    // error, and "=" may stand only as the last one or two characters of
    // the text (without its line breaks), whose length, textSize, must then
    // be a multiple of 4.
    bool strict = false;
    qsizetype textSize = 0;
};

// Hands each decoded byte to `take` and stops as soon as it returns false.
// False when `take` stopped it or (strict) on an error.
template <typename Take>
bool forEachBase64Byte(QByteArrayView text, Take take, Base64Reading reading = {})
{
    const auto &table = base64Table().value;
    const qsizetype textSize = reading.textSize;
    qsizetype j = 0; // position in the text without line breaks (strict)
    quint32 acc = 0;
    int bits = 0;
    const char *p = text.data();
    const char *const end = p + text.size();
    for (; p < end; ++p) {
        const char ch = *p;
        const int v = table[static_cast<unsigned char>(ch)];
        if (v >= 0) {
            acc = (acc << 6) | quint32(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                if (!take(static_cast<unsigned char>((acc >> bits) & 0xFF)))
                    return false;
            }
        } else if (!reading.strict) {
            continue;
        } else if (ch == '\r' || ch == '\n') {
            continue;
        } else if (ch != '=' || textSize % 4 != 0) {
            return false;
        } else if (j == textSize - 2) {
            // the next character of the text must be the second "="
            const char *q = p + 1;
            while (q < end && (*q == '\r' || *q == '\n'))
                ++q;
            if (q == end || *q != '=')
                return false;
            p = q;
            ++j;
        } else if (j != textSize - 1) {
            return false;
        }
        ++j;
    }
    return true;
}

QByteArray base64Decode(QByteArrayView text)
{
    QByteArray out(text.size() * 3 / 4 + 3, Qt::Uninitialized);
    out.truncate(DecodeBase64Loose(text, out.data()));
    return out;
}

// The long way of decodePicture for UTF-8 bytes lying at text: the result
// (one byte per UTF-16 unit, never more than the bytes read) goes over them.
qsizetype convertedOver(char *text, QByteArrayView utf8)
{
    const QByteArray bytes = UnicodeToCp1251(QString::fromUtf8(utf8));
    const qsizetype n = std::min(bytes.size(), utf8.size());
    std::memcpy(text, bytes.constData(), size_t(n));
    return n;
}

} // namespace

bool strictBase64Decode(QByteArrayView lines, qsizetype textSize, QByteArray &out)
{
    // every byte takes 8 of the 6 bits of each character of the text
    out = QByteArray(textSize * 3 / 4, Qt::Uninitialized);
    char *d = out.data();
    qsizetype n = 0;
    if (!forEachBase64Byte(
            lines,
            [&](unsigned char b) {
                d[n++] = char(b);
                return true;
            },
            Base64Reading{true, textSize}))
        return false;
    out.truncate(n);
    return true;
}

// Base64 -> UTF-8 -> Windows-1251 in one pass, without the text in between;
// text that is not plain UTF-8 goes the long way, which handles every case.
QByteArray decodePicture(QByteArrayView joined)
{
    const QByteArrayView text = trimControl(joined);
    // each character takes at least one UTF-8 byte
    QByteArray out(text.size() * 3 / 4 + 3, Qt::Uninitialized);
    char *d = out.data();
    cp1251::Utf8Reader utf8;
    if (!forEachBase64Byte(text, [&](unsigned char b) { return utf8.put(b, d); }) || !utf8.complete())
        return UnicodeToCp1251(QString::fromUtf8(base64Decode(text)));
    out.truncate(d - out.constData());
    out.squeeze();
    return out;
}

} // namespace variantformat

using namespace variantformat;

bool DecodeBase64(const QString &joinedText, int k, const QString &scratchDir)
{
    if (k < 1 || k > kVariantPictureCount)
        return false;
    // Characters outside Latin-1 are outside the alphabet and skipped anyway.
    const QByteArray text = joinedText.toLatin1();
    return writeFile(WithTrailingSlash(scratchDir) + pictureFileName(k), decodePicture(text));
}

qsizetype DecodeBase64Loose(QByteArrayView text, char *out)
{
    qsizetype n = 0;
    forEachBase64Byte(text, [&](unsigned char b) {
        out[n++] = char(b);
        return true;
    });
    return n;
}

QByteArray DecodePictureText(const QByteArray &joinedText)
{
    return decodePicture(joinedText);
}

qsizetype DecodePictureTextInPlace(char *text, qsizetype size)
{
    const QByteArrayView trimmed = trimControl(QByteArrayView(text, size));
    // 3 bytes come out of every 4 characters read, so the bytes written never
    // reach the characters still to be read
    const qsizetype utf8Size = DecodeBase64Loose(trimmed, text);
    const QByteArrayView utf8(text, utf8Size);
    // checked before it is overwritten: text that is not plain UTF-8 goes
    // the long way, which needs all of it
    cp1251::Utf8Reader check;
    char sink;
    for (const char ch : utf8) {
        char *o = &sink;
        if (!check.put(static_cast<unsigned char>(ch), o))
            return convertedOver(text, utf8);
    }
    if (!check.complete())
        return convertedOver(text, utf8);
    // one byte out of every character, which takes at least one byte
    cp1251::Utf8Reader utf8Reader;
    char *d = text;
    for (const char ch : utf8)
        utf8Reader.put(static_cast<unsigned char>(ch), d);
    return d - text;
}

QByteArray EncodePictureText(const QByteArray &jpegBytes)
{
    return Cp1251ToUnicode(jpegBytes).toUtf8().toBase64();
}
