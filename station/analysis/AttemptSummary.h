#pragma once
// The summary of one exam attempt: who, when, which variant, and for each
// answer its length, the time actually spoken, the pauses and the verdicts.
// It is written into the attempt's records folder as summary.json (for tools)
// and summary.txt (Russian, for people), each atomically.
//
// Other analyses add their own sections: a SummarySection becomes one
// top-level key of summary.json and one headed block of summary.txt.

#include "SpeechAnalysis.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

inline constexpr int kAnswerCount = 4;
inline constexpr int kSummaryFormat = 1;
extern const char *const kSummaryJsonName; // "summary.json"
extern const char *const kSummaryTextName; // "summary.txt"

struct AnswerSummary
{
    int number = 0;          // 1..4
    QString file;            // "Answer1.wav" ...
    bool recorded = false;   // the file exists and could be analysed
    QString error;           // why not, when it could not
    qint64 lengthMs = 0;
    bool endedEarly = false; // the student ended the answer before its time
    qint64 timeLeftMs = 0;   // time that was left then
    speech::AnswerFigures figures;
};

struct SummarySection
{
    QString key;             // top-level key in summary.json, e.g. "reading"
    QJsonObject json;
    QString title;           // heading of its block in summary.txt
    QStringList textLines;   // the block's lines
};

struct AttemptSummary
{
    QString surname;
    QString firstName;
    QString className;
    QDate date;                 // the day the exam started
    QString variantName;        // as listed, e.g. "Вариант 1 Пакет 2"
    QString variantFormat;      // exam format of the variant: "classic" (up to 2021) or "2022"
    QString stationVersion;
    QList<AnswerSummary> answers; // four, in order
    QList<SummarySection> sections;

    QString studentName() const; // "Фамилия Имя"
};

// The version of this build of the station.
QString StationVersion();

// Measures the four answer files of a records folder ("Answer1.wav" ..).
// Missing or unreadable files give rows with recorded == false.
QList<AnswerSummary> AnalyseAnswers(const QString &recordFolder);

// The exam format of a variant in Russian: "classic" gives "ЕГЭ до 2022
// года", "2022" gives "ЕГЭ с 2022 года"; any other text is kept as it is.
QString ExamFormatRu(const QString &format);

// What a table of reading checks shows where none of the text's words was
// heard: "не слышно" when the recording holds no speech at all, "не
// распознано" when it holds sound that the check did not find the text in.
QString ReadingNoneHeardRu(bool speechHeard);

// The Russian line the station shows after an answer that was almost silent
// or clipped; empty when the answer sounded fine.
QString AnswerWarning(int number, const speech::AnswerFigures &figures);

// Whole seconds as "MM:SS" (truncated, as answer lengths are shown).
QString MinSec(qint64 ms);
// Compact figures of one answer for the finish page, e.g.
// "речь 01:12 · пауз > 3 с: 2, самая долгая 00:05 · осталось 00:20"; an
// answer without a voiced frame says "речь не слышна" and nothing of pauses.
QString CompactFigures(const AnswerSummary &answer);
// The same in words, for screen readers.
QString SpokenFigures(const AnswerSummary &answer);

QJsonObject FiguresToJson(const speech::AnswerFigures &figures);
QJsonObject SummaryToJson(const AttemptSummary &summary);
QString SummaryToText(const AttemptSummary &summary);
// Reads what SummaryToJson wrote. Unknown top-level objects come back as
// sections (their text lines are not stored and stay empty).
std::optional<AttemptSummary> SummaryFromJson(const QByteArray &json, QString *error = nullptr);

// Writes summary.json and summary.txt into the folder, each through a
// temporary file renamed into place. False and a message when either fails;
// an older summary then stays as it was.
bool WriteAttemptSummary(const QString &recordFolder, const AttemptSummary &summary,
                         QString *error = nullptr);
// Reads summary.json of a records folder.
std::optional<AttemptSummary> ReadAttemptSummary(const QString &recordFolder,
                                                 QString *error = nullptr);
