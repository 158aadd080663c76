#pragma once
// What the station tells a student about one exam attempt as it goes: the
// warning after an answer that was almost silent or clipped (from the live
// figures the recorder measured), and at the finish the summary written into
// the records folder, with the time that was left of answers ended early.
// No widgets: the window shows what this class gives.

#include "AttemptSummary.h"

#include <QDate>
#include <QMap>
#include <QString>

class AttemptFeedback
{
public:
    // A new attempt: who, which variant, and the records folder it fills.
    void begin(const QString &recordFolder, const QString &surname, const QString &firstName,
               const QString &className, const QDate &date, const QString &variantName,
               const QString &variantFormat);
    bool isActive() const { return !m_folder.isEmpty(); }
    QString recordFolder() const { return m_folder; }

    // An answer ended. liveFigures are the recorder's (nothing when the
    // recorder measured none); timeLeftMs > 0 when the student ended it early.
    void answerEnded(int number, const std::optional<speech::AnswerFigures> &liveFigures,
                     qint64 timeLeftMs);
    // The warning line for that answer, empty when it sounded fine or was
    // not measured.
    QString warning(int number) const;

    // Measures the recordings in the folder, writes summary.json and
    // summary.txt and returns the summary. A summary that cannot be written
    // is still returned, with the reason in *error.
    AttemptSummary finish(QString *error = nullptr);
    // Adds (or replaces, by key) a section of a later analysis. After
    // finish() both files are written again with it, the other sections kept;
    // before, it is kept for finish() to write.
    bool addSection(const SummarySection &section, QString *error = nullptr);
    const AttemptSummary &summary() const { return m_last; }

private:
    QString m_folder;
    AttemptSummary m_base;
    AttemptSummary m_last;
    QMap<int, speech::AnswerFigures> m_live;
    QMap<int, qint64> m_timeLeft;
};
