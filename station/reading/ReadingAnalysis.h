#pragma once

#include "ReadingText.h"
#include "WordAligner.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVector>
#include <atomic>

namespace vemlo::reading {

// Reading pace reference band, words per minute, for reading a text aloud.
// Lower bound: the oral exam gives 1.5 minutes to read a text of about 150
// words (the texts of this station's variants hold 130-160), which needs
// about 100 words a minute to finish in time. Upper bound: 160 words a
// minute, the top of the 150-160 wpm range that audiobook and broadcast
// narration guidance recommends for clear reading aloud in English (the
// National Center for Voice and Speech puts conversational English at
// about 150 wpm); faster than that, a listener loses words.
constexpr double kPaceBandLowWpm = 100.0;
constexpr double kPaceBandHighWpm = 160.0;
// A silence between two heard words longer than this counts as a pause.
constexpr int kLongPauseMs = 2000;

struct ReadingWord {
    QString text;        // as written
    int offset = 0;      // position in the text
    int sentence = 0;
    bool known = true;   // false: the recogniser could not look for this word
    bool heard = false;
    int startMs = -1;
    int endMs = -1;
};

struct ReadingPause {
    int afterWord = -1;  // index of the heard word before the pause
    int beforeWord = -1; // index of the heard word after it
    int startMs = 0;
    int endMs = 0;
    int lengthMs() const { return endMs - startMs; }
};

struct ReadingReport {
    enum class Status { Ok, Unavailable, Failed, Cancelled };
    enum class Pace { Unknown, Slow, InBand, Fast };

    Status status = Status::Failed;
    QString message;             // why, when not Ok
    QList<ReadingWord> words;
    int knownCount = 0;          // words the recogniser looked for
    int heardCount = 0;
    double heardShare = 0.0;     // heardCount / knownCount (0 when none known)
    int recordingMs = 0;
    int readingMs = 0;           // first heard word's start to last heard word's end
    double wordsPerMinute = -1;  // heard words per minute of reading; -1 when unknown
    Pace pace = Pace::Unknown;
    QList<ReadingPause> pauses;  // over kLongPauseMs, between heard words
    // Voiced time of the recording as the answer figures count it
    // (speech::AnswerFigures::voicedMs); -1 when it was not measured.
    qint64 voicedMs = -1;

    bool ok() const { return status == Status::Ok; }
    // The recording holds no speech at all (no voiced frame): nothing was
    // there to hear, as opposed to sound the check did not find the text in.
    bool noSpeech() const { return voicedMs == 0; }
};

// Builds the report from the text and an alignment of its words.
ReadingReport buildReadingReport(const QList<TextWord> &words, const Alignment &alignment,
                                 int recordingMs);

// Aligns `samples` (16 kHz mono) to `text` and builds the report (its voiced
// time is not measured).
ReadingReport analyseReading(const QString &text, const QVector<qint16> &samples,
                             WordAligner &aligner, const std::atomic_bool *cancel = nullptr,
                             const WordAligner::Progress &progress = {});

// The same for a recording on disk, with the voiced time measured on the file
// as the answer figures measure it. An unreadable file gives Status::Failed
// with the reason; no model gives Status::Unavailable.
ReadingReport analyseReadingFile(const QString &text, const QString &wavPath,
                                 WordAligner &aligner, const std::atomic_bool *cancel = nullptr,
                                 const WordAligner::Progress &progress = {});

QString statusName(ReadingReport::Status status); // "ok", "unavailable", "failed", "cancelled"
QString paceName(ReadingReport::Pace pace);       // "unknown", "slow", "in-band", "fast"

// The report as JSON (keys documented in tools/analyse/README.md).
QJsonObject readingReportToJson(const ReadingReport &report);

} // namespace vemlo::reading
