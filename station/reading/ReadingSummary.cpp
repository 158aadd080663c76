#include "ReadingSummary.h"

#include <algorithm>

namespace vemlo::reading {

namespace {

// Russian plural of a count: 1 слово, 2 слова, 5 слов.
QString plural(int n, const char *one, const char *few, const char *many)
{
    const int m10 = n % 10, m100 = n % 100;
    if (m10 == 1 && m100 != 11)
        return QString::fromUtf8(one);
    if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14))
        return QString::fromUtf8(few);
    return QString::fromUtf8(many);
}

QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

QStringList readingSummaryLinesRu(const ReadingReport &r)
{
    switch (r.status) {
    case ReadingReport::Status::Ok: break;
    case ReadingReport::Status::Unavailable:
        return {QStringLiteral("Проверка чтения недоступна: не установлена модель распознавания "
                               "речи (пакет pocketsphinx-en-us).")};
    case ReadingReport::Status::Cancelled:
        return {QStringLiteral("Проверка чтения прервана.")};
    case ReadingReport::Status::Failed:
        return {QStringLiteral("Проверка чтения недоступна: не удалось разобрать запись ответа 1.")};
    }
    // Nothing of the text heard: either there was no speech to hear, or there
    // was sound the check did not find the text in. Pace and pauses between
    // heard words say nothing then.
    if (r.heardCount == 0) {
        if (r.noSpeech())
            return {QStringLiteral("Чтение вслух: речь не слышна")};
        return {QStringLiteral("Чтение вслух: текст не распознан (услышано 0 из %1 %2)")
                    .arg(r.knownCount)
                    .arg(plural(r.knownCount, "слова", "слов", "слов"))};
    }
    QStringList lines;
    const int percent = int(r.heardShare * 100.0 + 0.5);
    lines << QStringLiteral("Чтение вслух: услышано %1 из %2 %3 (%4 %)")
                 .arg(r.heardCount)
                 .arg(r.knownCount)
                 .arg(plural(r.knownCount, "слова", "слов", "слов"))
                 .arg(percent);
    const QString band = QStringLiteral("норма %1–%2")
                             .arg(int(kPaceBandLowWpm))
                             .arg(int(kPaceBandHighWpm));
    switch (r.pace) {
    case ReadingReport::Pace::Unknown:
        lines << QStringLiteral("Темп чтения: не определён (%1 слов в минуту)").arg(band);
        break;
    case ReadingReport::Pace::Slow:
    case ReadingReport::Pace::InBand:
    case ReadingReport::Pace::Fast: {
        const int wpm = int(r.wordsPerMinute + 0.5);
        const QString verdict = r.pace == ReadingReport::Pace::Slow   ? QStringLiteral("медленно")
                                : r.pace == ReadingReport::Pace::Fast ? QStringLiteral("быстро")
                                                                      : QStringLiteral("в норме");
        lines << QStringLiteral("Темп чтения: %1 %2 в минуту — %3 (%4)")
                     .arg(wpm)
                     .arg(plural(wpm, "слово", "слова", "слов"), verdict, band);
        break;
    }
    }
    // A pause lies between two heard words; one word heard has none to tell.
    if (r.heardCount >= 2 && r.pauses.isEmpty()) {
        lines << QStringLiteral("Пауз дольше %1 с нет").arg(kLongPauseMs / 1000);
    } else if (!r.pauses.isEmpty()) {
        int longest = 0;
        for (const ReadingPause &p : r.pauses)
            longest = std::max(longest, p.lengthMs());
        lines << QStringLiteral("Паузы дольше %1 с: %2 (самая длинная %3 с)")
                     .arg(kLongPauseMs / 1000)
                     .arg(r.pauses.size())
                     .arg(seconds(longest));
    }
    return lines;
}

QString missedWordsRu(const ReadingReport &r, int limit)
{
    QStringList missed;
    int count = 0;
    for (const ReadingWord &w : r.words) {
        if (!w.known || w.heard)
            continue;
        if (count++ < limit)
            missed << w.text;
    }
    QString s = missed.join(QStringLiteral(", "));
    if (count > limit)
        s += QStringLiteral(", …");
    return s;
}

QString markedTextHtml(const QString &text, const ReadingReport &r)
{
    QString html;
    int at = 0;
    for (const ReadingWord &w : r.words) {
        if (w.offset < at || w.offset + w.text.size() > text.size())
            continue; // not from this text
        html += text.mid(at, w.offset - at).toHtmlEscaped();
        const QString word = w.text.toHtmlEscaped();
        if (!w.known)
            html += QStringLiteral("<span style=\"color:#808080\">%1</span>").arg(word);
        else if (!w.heard && r.ok())
            html += QStringLiteral("<u><span style=\"color:#a00000\">%1</span></u>").arg(word);
        else
            html += word;
        at = w.offset + int(w.text.size());
    }
    html += text.mid(at).toHtmlEscaped();
    return html;
}

QString readingProgressRu(int percent)
{
    return QStringLiteral("Проверка чтения вслух (задание 1): %1 %…").arg(std::clamp(percent, 0, 100));
}

SummarySection readingSummarySection(const ReadingReport &report)
{
    SummarySection s;
    s.key = QStringLiteral("reading");
    s.json = readingReportToJson(report);
    s.title = QStringLiteral("Чтение вслух (задание 1)");
    s.textLines = readingSummaryLinesRu(report);
    if (report.ok() && report.heardCount > 0) {
        const QString missed = missedWordsRu(report, 40);
        if (!missed.isEmpty())
            s.textLines << QStringLiteral("Не услышаны: %1").arg(missed);
    }
    return s;
}

} // namespace vemlo::reading
