#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <functional>

namespace vemlo::reading {

// What the recogniser made of one expected word.
struct WordTiming {
    bool known = true;   // false: no pronunciation for it, so it was not looked for
    bool heard = false;
    int startMs = -1;    // -1 when not heard
    int endMs = -1;
};

struct Alignment {
    enum class Status { Ok, Unavailable, Failed, Cancelled };
    Status status = Status::Failed;
    QString message;            // why, when not Ok
    QVector<WordTiming> words;  // one per expected word, in order (when Ok)
};

// Finds which of the expected words were spoken, in order, and when.
// Implementations must be usable from a worker thread; one instance is used
// by one thread at a time.
class WordAligner {
public:
    using Progress = std::function<void(double fraction)>;

    virtual ~WordAligner() = default;
    // Whether the engine and its model are present; *why says what is missing.
    virtual bool isAvailable(QString *why = nullptr) const = 0;
    // `words`: the expected words in lower case; `samples`: 16 kHz mono.
    // `cancel` (may be null) is polled while the audio is processed;
    // `progress` (may be empty) gets the share of audio processed.
    virtual Alignment align(const QStringList &words, const QVector<qint16> &samples,
                            const std::atomic_bool *cancel = nullptr,
                            const Progress &progress = {}) = 0;
};

} // namespace vemlo::reading
