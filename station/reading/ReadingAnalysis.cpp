#include "ReadingAnalysis.h"

#include "SpeechAnalysis.h"
#include "SpeechAudio.h"

#include <QJsonArray>
#include <cmath>

namespace vemlo::reading {

ReadingReport buildReadingReport(const QList<TextWord> &words, const Alignment &alignment,
                                 int recordingMs)
{
    ReadingReport r;
    r.recordingMs = recordingMs;
    switch (alignment.status) {
    case Alignment::Status::Ok: r.status = ReadingReport::Status::Ok; break;
    case Alignment::Status::Unavailable: r.status = ReadingReport::Status::Unavailable; break;
    case Alignment::Status::Cancelled: r.status = ReadingReport::Status::Cancelled; break;
    case Alignment::Status::Failed: r.status = ReadingReport::Status::Failed; break;
    }
    r.message = alignment.message;
    const bool ok = r.ok() && alignment.words.size() == words.size();
    if (r.ok() && !ok) {
        r.status = ReadingReport::Status::Failed;
        r.message = QStringLiteral("Распознаватель вернул не столько слов, сколько в тексте");
    }
    int first = -1, last = -1, prev = -1;
    for (int i = 0; i < words.size(); ++i) {
        ReadingWord w;
        w.text = words[i].display;
        w.offset = words[i].offset;
        w.sentence = words[i].sentence;
        if (ok) {
            const WordTiming &t = alignment.words[i];
            w.known = t.known;
            w.heard = t.known && t.heard;
            if (w.heard) {
                w.startMs = t.startMs;
                w.endMs = t.endMs;
            }
        }
        if (w.known)
            ++r.knownCount;
        if (w.heard) {
            ++r.heardCount;
            if (first < 0)
                first = i;
            if (prev >= 0 && w.startMs - r.words[prev].endMs > kLongPauseMs)
                r.pauses.append({prev, i, r.words[prev].endMs, w.startMs});
            last = prev = i;
        }
        r.words.append(w);
    }
    if (!ok)
        return r;
    r.heardShare = r.knownCount > 0 ? double(r.heardCount) / r.knownCount : 0.0;
    if (first >= 0)
        r.readingMs = r.words[last].endMs - r.words[first].startMs;
    // Pace needs a few words over at least a few seconds to mean anything.
    if (r.heardCount >= 5 && r.readingMs >= 5000) {
        r.wordsPerMinute = r.heardCount * 60000.0 / r.readingMs;
        r.pace = r.wordsPerMinute < kPaceBandLowWpm    ? ReadingReport::Pace::Slow
                 : r.wordsPerMinute > kPaceBandHighWpm ? ReadingReport::Pace::Fast
                                                       : ReadingReport::Pace::InBand;
    }
    return r;
}

ReadingReport analyseReading(const QString &text, const QVector<qint16> &samples,
                             WordAligner &aligner, const std::atomic_bool *cancel,
                             const WordAligner::Progress &progress)
{
    const QList<TextWord> words = splitReadingText(text);
    QStringList spoken;
    spoken.reserve(words.size());
    for (const TextWord &w : words)
        spoken << w.spoken;
    const int recordingMs = int(qint64(samples.size()) * 1000 / kModelSampleRate);
    const Alignment a = aligner.align(spoken, samples, cancel, progress);
    return buildReadingReport(words, a, recordingMs);
}

ReadingReport analyseReadingFile(const QString &text, const QString &wavPath, WordAligner &aligner,
                                 const std::atomic_bool *cancel,
                                 const WordAligner::Progress &progress)
{
    QString why;
    if (!aligner.isAvailable(&why)) {
        Alignment a;
        a.status = Alignment::Status::Unavailable;
        a.message = why;
        return buildReadingReport(splitReadingText(text), a, 0);
    }
    QVector<qint16> samples;
    QString error;
    if (!readWavAsMono(wavPath, kModelSampleRate, &samples, &error)) {
        Alignment a;
        a.status = Alignment::Status::Failed;
        a.message = error;
        return buildReadingReport(splitReadingText(text), a, 0);
    }
    ReadingReport r = analyseReading(text, samples, aligner, cancel, progress);
    // The same voiced time as the answer's own figures, from the same file.
    if (const auto figures = speech::AnalyseWavFile(wavPath))
        r.voicedMs = figures->voicedMs;
    return r;
}

QString statusName(ReadingReport::Status status)
{
    switch (status) {
    case ReadingReport::Status::Ok: return QStringLiteral("ok");
    case ReadingReport::Status::Unavailable: return QStringLiteral("unavailable");
    case ReadingReport::Status::Cancelled: return QStringLiteral("cancelled");
    case ReadingReport::Status::Failed: break;
    }
    return QStringLiteral("failed");
}

QString paceName(ReadingReport::Pace pace)
{
    switch (pace) {
    case ReadingReport::Pace::Slow: return QStringLiteral("slow");
    case ReadingReport::Pace::InBand: return QStringLiteral("in-band");
    case ReadingReport::Pace::Fast: return QStringLiteral("fast");
    case ReadingReport::Pace::Unknown: break;
    }
    return QStringLiteral("unknown");
}

QJsonObject readingReportToJson(const ReadingReport &r)
{
    QJsonObject o;
    o[QStringLiteral("status")] = statusName(r.status);
    if (!r.message.isEmpty())
        o[QStringLiteral("message")] = r.message;
    if (!r.ok())
        return o;
    auto secs = [](int ms) { return std::round(ms / 10.0) / 100.0; };
    o[QStringLiteral("recordingSeconds")] = secs(r.recordingMs);
    if (r.voicedMs >= 0)
        o[QStringLiteral("speechHeard")] = !r.noSpeech();
    o[QStringLiteral("wordCount")] = int(r.words.size());
    o[QStringLiteral("checkedCount")] = r.knownCount;
    o[QStringLiteral("heardCount")] = r.heardCount;
    o[QStringLiteral("heardShare")] = std::round(r.heardShare * 1000.0) / 1000.0;
    o[QStringLiteral("readingSeconds")] = secs(r.readingMs);
    o[QStringLiteral("wordsPerMinute")] =
        r.wordsPerMinute < 0 ? QJsonValue() : QJsonValue(std::round(r.wordsPerMinute * 10.0) / 10.0);
    o[QStringLiteral("pace")] = paceName(r.pace);
    o[QStringLiteral("paceBand")] = QJsonArray{kPaceBandLowWpm, kPaceBandHighWpm};
    QJsonArray pauses;
    for (const ReadingPause &p : r.pauses) {
        pauses.append(QJsonObject{{QStringLiteral("afterWord"), p.afterWord},
                                  {QStringLiteral("beforeWord"), p.beforeWord},
                                  {QStringLiteral("start"), secs(p.startMs)},
                                  {QStringLiteral("end"), secs(p.endMs)},
                                  {QStringLiteral("seconds"), secs(p.lengthMs())}});
    }
    o[QStringLiteral("longPauseSeconds")] = kLongPauseMs / 1000.0;
    o[QStringLiteral("pauses")] = pauses;
    QJsonArray words;
    for (const ReadingWord &w : r.words) {
        QJsonObject jw{{QStringLiteral("word"), w.text},
                       {QStringLiteral("sentence"), w.sentence},
                       {QStringLiteral("checked"), w.known},
                       {QStringLiteral("heard"), w.heard}};
        if (w.heard) {
            jw[QStringLiteral("start")] = secs(w.startMs);
            jw[QStringLiteral("end")] = secs(w.endMs);
        }
        words.append(jw);
    }
    o[QStringLiteral("words")] = words;
    return o;
}

} // namespace vemlo::reading
