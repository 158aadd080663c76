// libFuzzer target for the variant reader, both formats: any bytes must
// either parse or fail with a VariantError, without crashing, hanging or
// reading out of bounds. The first byte picks how the pictures are taken:
// kept as bytes, or left as their Base64 texts and decoded in place as the
// download check does.

#include "VariantFormat.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool texts = data[0] & 1;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    ParseOptions options;
    options.loadImages = false; // the reader, not the JPEG decoder
    QList<VariantNote> notes;
    options.notes = &notes;
    std::array<QByteArray, kVariantPictureCount> pictureTexts;
    if (texts)
        options.pictureTexts = &pictureTexts;
    try {
        const VariantContent c = ParseVariant(bytes, options);
        // What was read must survive the writer or be refused cleanly.
        try {
            (void)SerializeVariant(c);
        } catch (const VariantError &) {
        }
    } catch (const VariantError &) {
    }
    for (QByteArray &text : pictureTexts) {
        QByteArray own(text.constData(), text.size()); // a copy of its own to write over
        (void)DecodePictureTextInPlace(own.data(), own.size());
    }
    (void)DecodePictureText(bytes);
    return 0;
}
