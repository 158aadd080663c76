#pragma once
// The installed variants over the pack store: the pack list, a variant
// loaded for the exam with its pictures decoding in the background, and
// the variant viewer.

#include "VariantStore.h"

class MainWindow;
class VariantViewer;

class StationVariants final : public VariantStore {
public:
    explicit StationVariants(MainWindow &window);

    // The list the loading window fills.
    QStringList *packList() { return &m_packs; }

    QStringList packs() const override { return m_packs; }
    std::optional<QString> findVariantFile(const QString &variantName) override;
    int variantFormat(const QString &variantName) override;
    ExamVariant loadVariant(const QString &packFile, const QString &scratchDir) override;
    void closePackList() override;
    void showViewer(const QString &variantCaption) override;

private:
    MainWindow &m_window;
    QStringList m_packs;               // pack section names
    VariantViewer *m_viewer = nullptr; // made when first asked for: an exam never opens it
};
