#pragma once

#include "WordAligner.h"

namespace vemlo::reading {

// Where the recogniser's English model lives.
struct SphinxModel {
    QString acousticModel; // folder holding mdef, means, variances, ...
    QString dictionary;    // pronouncing dictionary (word PHONE PHONE ...)
    bool isValid() const { return !acousticModel.isEmpty() && !dictionary.isEmpty(); }
};

// Looks for a US-English model under `root` (searched recursively): a folder
// with the acoustic model files, and a *.dict next to it or one level up.
// The root comes from, in order: the VEMLO_SPHINX_MODELDIR environment
// variable, the model folder the pocketsphinx package declared when the
// station was configured (pkg-config "modeldir"), /usr/share/pocketsphinx/model.
SphinxModel findSphinxModel(const QString &root);
QStringList sphinxModelRoots();
SphinxModel findSphinxModel();

// PocketSphinx behind WordAligner. The recogniser knows only the words of
// the text, and a trigram language model made from the text itself, so
// decoding mostly decides which of the expected words were said and where;
// the recognised words are then matched to the text in order.
class SphinxAligner final : public WordAligner {
public:
    explicit SphinxAligner(SphinxModel model = findSphinxModel());
    bool isAvailable(QString *why = nullptr) const override;
    Alignment align(const QStringList &words, const QVector<qint16> &samples,
                    const std::atomic_bool *cancel = nullptr,
                    const Progress &progress = {}) override;

private:
    SphinxModel m_model;
};

} // namespace vemlo::reading
