#pragma once
// The installed variants: the pack list, loading a variant, the viewer.

#include "ExamVariant.h"

#include <QString>
#include <QStringList>

#include <optional>

class VariantStore {
public:
    virtual ~VariantStore() = default;
    // Pack section names of the variant list.
    virtual QStringList packs() const = 0;
    // Relative pack path of a variant name (relative to the data folder);
    // nullopt when no pack lists the variant.
    virtual std::optional<QString> findVariantFile(const QString &variantName) = 0;
    // Exam format (1 or 2) of a variant in the list, 0 when it cannot be told.
    virtual int variantFormat(const QString &variantName) = 0;
    // Loads a pack file through the scratch folder; throws std::exception
    // with a Russian message.
    virtual ExamVariant loadVariant(const QString &packFile, const QString &scratchDir) = 0;
    // At the end: the pack list is emptied, and the pack list file (where
    // there is one) loses its empty entries.
    virtual void closePackList() = 0;
    // The variant viewer, titled variantCaption.
    virtual void showViewer(const QString &variantCaption) = 0;
};
