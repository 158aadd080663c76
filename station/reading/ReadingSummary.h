#pragma once

#include "AttemptSummary.h"
#include "ReadingAnalysis.h"

#include <QString>
#include <QStringList>

namespace vemlo::reading {

// The reading check in Russian, for the finish page and summary.txt: one
// short line per figure (share heard, pace, pauses); one line when none of
// the words was heard ("речь не слышна" for a recording without speech,
// "текст не распознан" for sound the text was not found in), or when the
// check is unavailable and why.
QStringList readingSummaryLinesRu(const ReadingReport &report);

// The words not heard, in text order, joined with ", " (at most `limit`,
// then "…"); empty when all were heard.
QString missedWordsRu(const ReadingReport &report, int limit = 12);

// The text as HTML with the words not heard marked (underlined, dark red)
// and the words not checked in grey, for a dialog or an expandable panel.
QString markedTextHtml(const QString &text, const ReadingReport &report);

// The line the finish page shows while the check runs.
QString readingProgressRu(int percent);

// The check as the "reading" section of summary.json / summary.txt: the
// report's JSON (readingReportToJson) and the lines of readingSummaryLinesRu,
// with the words not heard (left out when none was heard: then it would be
// the whole text).
SummarySection readingSummarySection(const ReadingReport &report);

} // namespace vemlo::reading
