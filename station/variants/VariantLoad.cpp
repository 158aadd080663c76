// Loading a variant from its pack: the entry is read into memory and
// parsed, and the scratch folder loses what an older program left there.

#include "VariantFormat.h"
#include "VariantInternal.h"

#include "PathRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace variantformat;

namespace {

// Removes the files a load may leave in the scratch folder.
struct ScratchCleaner {
    QString vrfPath;
    QString dir;
    ~ScratchCleaner()
    {
        if (!vrfPath.isEmpty())
            QFile::remove(vrfPath);
        for (int k = 1; k <= kVariantPictureCount; ++k)
            QFile::remove(dir + pictureFileName(k));
    }
};

} // namespace

VariantContent LoadVariant(const QString &packFile, const QString &scratchDir)
{
    return LoadVariant(packFile, scratchDir, ParseOptions());
}

VariantContent LoadVariant(const QString &packFile, const QString &scratchDir, const ParseOptions &parse)
{
    const QString dir = WithTrailingSlash(scratchDir);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        fail(Kind::Io, QStringLiteral("cannot create the scratch folder %1").arg(scratchDir),
             QStringLiteral("не удалось создать папку %1").arg(scratchDir));
    const QString entry = packEntryName(packFile);
    if (entry.isEmpty())
        fail(Kind::VariantMissing, QStringLiteral("no pack file name given"),
             QStringLiteral("не указан файл варианта"));

    // The entry is inflated straight into memory and nothing is written; the
    // scratch folder only loses what an older program left there, so such a
    // file can never pass for this variant.
    ScratchCleaner cleaner{dir + entry, dir};
    QFile::remove(cleaner.vrfPath);

    if (!QFileInfo(packFile).isFile())
        fail(Kind::VariantMissing,
             QFileInfo::exists(packFile)
                 ? QStringLiteral("no variant file could be taken from %1").arg(packFile)
                 : QStringLiteral("the pack file %1 does not exist").arg(packFile),
             QStringLiteral("нет файла варианта %1").arg(packFile));
    const QByteArray bytes = ReadVariantEntry(packFile);

    ParseOptions options = parse;
    options.scratchDir.clear(); // pictures never go through files here
    return ParseVariant(bytes, options);
}
