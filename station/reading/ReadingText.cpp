#include "ReadingText.h"

#include <algorithm>
#include <vector>

namespace vemlo::reading {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

bool isApostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

bool endsSentence(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?');
}

} // namespace

QList<TextWord> splitReadingText(const QString &text)
{
    QList<TextWord> words;
    int sentence = 0;
    bool sentenceHasWords = false;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (isWordChar(c)) {
            const int start = i;
            // A word runs over letters and digits, with inner apostrophes
            // ("don't", "Earth's") kept.
            while (i < n) {
                if (isWordChar(text.at(i))) {
                    ++i;
                } else if (isApostrophe(text.at(i)) && i + 1 < n && isWordChar(text.at(i + 1))) {
                    ++i;
                } else {
                    break;
                }
            }
            TextWord w;
            w.display = text.mid(start, i - start);
            w.spoken = w.display.toLower();
            w.spoken.replace(QChar(0x2019), QLatin1Char('\''));
            w.offset = start;
            w.sentence = sentence;
            words.append(w);
            sentenceHasWords = true;
            continue;
        }
        if (endsSentence(c) && sentenceHasWords) {
            // "..." or "?!" end one sentence only.
            while (i + 1 < n && endsSentence(text.at(i + 1)))
                ++i;
            ++sentence;
            sentenceHasWords = false;
        }
        ++i;
    }
    return words;
}

QStringList spellingVariants(const QString &spoken)
{
    QStringList out{spoken};
    auto add = [&out](const QString &s) {
        if (!s.isEmpty() && !out.contains(s))
            out.append(s);
    };
    auto endsWithAt = [&spoken](const QString &suffix, QString *stem) {
        if (spoken.size() > suffix.size() + 2 && spoken.endsWith(suffix)) {
            *stem = spoken.left(spoken.size() - suffix.size());
            return true;
        }
        return false;
    };
    QString stem;
    // -our -> -or (colour, behaviour, neighbours)
    if (spoken.contains(QLatin1String("our")) && spoken.size() > 4) {
        QString s = spoken;
        const int at = int(s.lastIndexOf(QLatin1String("our")));
        if (at > 1)
            add(s.replace(at, 3, QLatin1String("or")));
    }
    // -ise/-isation/-ising/-ised -> -ize...
    for (const char *pair : {"ise|ize", "ised|ized", "ises|izes", "ising|izing", "isation|ization",
                             "isations|izations", "yse|yze", "ysed|yzed"}) {
        const QStringList p = QString::fromLatin1(pair).split(QLatin1Char('|'));
        if (endsWithAt(p[0], &stem))
            add(stem + p[1]);
    }
    // -tre -> -ter (centre, theatre)
    if (endsWithAt(QStringLiteral("tre"), &stem))
        add(stem + QStringLiteral("ter"));
    if (endsWithAt(QStringLiteral("tres"), &stem))
        add(stem + QStringLiteral("ters"));
    // doubled l before -ed/-ing/-er (travelled, travelling)
    for (const char *suffix : {"lled", "lling", "ller", "llers"}) {
        const QString sfx = QString::fromLatin1(suffix);
        if (endsWithAt(sfx, &stem))
            add(stem + sfx.mid(1));
    }
    // -ogue -> -og (catalogue), mould -> mold, grey -> gray
    if (endsWithAt(QStringLiteral("ogue"), &stem))
        add(stem + QStringLiteral("og"));
    if (spoken.contains(QLatin1String("ould")) && !spoken.startsWith(QLatin1String("could"))
        && !spoken.startsWith(QLatin1String("would")) && !spoken.startsWith(QLatin1String("should"))) {
        QString s = spoken;
        add(s.replace(QLatin1String("ould"), QLatin1String("old")));
    }
    if (spoken.startsWith(QLatin1String("grey"))) {
        QString s = spoken;
        add(s.replace(0, 4, QLatin1String("gray")));
    }
    // -ae- -> -e- (archaeologists)
    if (spoken.contains(QLatin1String("ae"))) {
        QString s = spoken;
        add(s.replace(QLatin1String("ae"), QLatin1String("e")));
    }
    return out;
}

QVector<int> matchInOrder(const QStringList &expected, const QStringList &recognised)
{
    const int n = int(expected.size()), m = int(recognised.size());
    // len[i][j]: longest common subsequence of expected[i..] and recognised[j..]
    std::vector<int> len(size_t(n + 1) * size_t(m + 1), 0);
    auto at = [&](int i, int j) -> int & { return len[size_t(i) * size_t(m + 1) + size_t(j)]; };
    for (int i = n - 1; i >= 0; --i)
        for (int j = m - 1; j >= 0; --j)
            at(i, j) = expected[i] == recognised[j] ? at(i + 1, j + 1) + 1
                                                    : std::max(at(i + 1, j), at(i, j + 1));
    QVector<int> match(n, -1);
    int i = 0, j = 0;
    while (i < n && j < m) {
        if (expected[i] == recognised[j] && at(i, j) == at(i + 1, j + 1) + 1) {
            match[i] = j;
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return match;
}

} // namespace vemlo::reading
