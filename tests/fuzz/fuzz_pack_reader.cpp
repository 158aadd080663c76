// libFuzzer target for the pack reader: any bytes, written as a pack file,
// must give the variant entry's bytes or fail with a VariantError, without
// crashing, reading out of bounds or taking more than the size limit.

#include "VariantFormat.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The pack is named so that its entry is "1.vrf".
const QString &packPath()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vemlo-fuzz-pack-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("1.vrfp"));
    if (!dir.isValid())
        std::abort();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString &path = packPath();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    try {
        const QByteArray entry = ReadVariantEntry(path);
        if (entry.size() > kMaxVariantFileSize)
            std::abort(); // the limit must hold whatever the archive states
    } catch (const VariantError &) {
    }
    return 0;
}
