#pragma once
// What the finish page does with an attempt beyond showing it: the
// reading-aloud check of answer 1 and the teacher's bundle.

#include <QString>
#include <functional>
#include <memory>

namespace vemlo::reading {
class WordAligner;
}

class AttemptKeeping {
public:
    virtual ~AttemptKeeping() = default;
    // What makes the recogniser of the reading-aloud check: called on a
    // worker thread, it may outlive the parts. Empty: the station has no
    // recogniser, and no check runs.
    using AlignerFactory = std::function<std::unique_ptr<vemlo::reading::WordAligner>()>;
    virtual AlignerFactory readingAligner() const = 0;
    // Writes the teacher's bundle of recordFolder to zipPath; false and a
    // Russian message in *error when it could not.
    virtual bool saveBundle(const QString &recordFolder, const QString &zipPath, QString *error) = 0;
};
