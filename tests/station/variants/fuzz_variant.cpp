// libFuzzer target for the variant reader: any bytes must either parse or
// fail with a VariantError, without crashing, hanging or reading out of
// bounds. Seed it with the sample variant files:
//   fuzz_variant_reader <corpus dir> <build>/sample-packs/EGE/Pack1

#include "VariantFormat.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    ParseOptions options;
    options.loadImages = false; // the reader, not the JPEG decoder
    QList<VariantNote> notes;
    options.notes = &notes;
    try {
        const VariantContent c = ParseVariant(bytes, options);
        // What was read must survive the writer or be refused cleanly.
        try {
            (void)SerializeVariant(c);
        } catch (const VariantError &) {
        }
    } catch (const VariantError &) {
    }
    (void)DecodePictureText(bytes);
    return 0;
}
