#include "AttemptFeedback.h"

#include <algorithm>

void AttemptFeedback::begin(const QString &recordFolder, const QString &surname, const QString &firstName,
                            const QString &className, const QDate &date, const QString &variantName,
                            const QString &variantFormat)
{
    m_folder = recordFolder;
    m_base = AttemptSummary();
    m_base.surname = surname;
    m_base.firstName = firstName;
    m_base.className = className;
    m_base.date = date;
    m_base.variantName = variantName;
    m_base.variantFormat = variantFormat;
    m_base.stationVersion = StationVersion();
    m_last = AttemptSummary();
    m_live.clear();
    m_timeLeft.clear();
}

void AttemptFeedback::answerEnded(int number, const std::optional<speech::AnswerFigures> &liveFigures,
                                  qint64 timeLeftMs)
{
    if (liveFigures)
        m_live.insert(number, *liveFigures);
    else
        m_live.remove(number);
    if (timeLeftMs > 0)
        m_timeLeft.insert(number, timeLeftMs);
    else
        m_timeLeft.remove(number);
}

QString AttemptFeedback::warning(int number) const
{
    const auto it = m_live.constFind(number);
    return it == m_live.cend() ? QString() : AnswerWarning(number, *it);
}

AttemptSummary AttemptFeedback::finish(QString *error)
{
    AttemptSummary s = m_base;
    s.answers = AnalyseAnswers(m_folder);
    for (AnswerSummary &a : s.answers) {
        a.endedEarly = m_timeLeft.contains(a.number);
        a.timeLeftMs = m_timeLeft.value(a.number);
    }
    m_last = s;
    QString why;
    if (!WriteAttemptSummary(m_folder, s, &why) && error)
        *error = why;
    return s;
}

namespace {
void putSection(QList<SummarySection> &sections, const SummarySection &section)
{
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const SummarySection &s) { return s.key == section.key; });
    if (it != sections.end())
        *it = section;
    else
        sections.append(section);
}
} // namespace

bool AttemptFeedback::addSection(const SummarySection &section, QString *error)
{
    if (m_folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("no attempt");
        return false;
    }
    putSection(m_base.sections, section);
    if (m_last.answers.isEmpty())
        return true; // finish() writes it
    putSection(m_last.sections, section);
    return WriteAttemptSummary(m_folder, m_last, error);
}
