#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace vemlo::reading {

// One word of the text to be read aloud: where it stands in the text and the
// lower-case form the recogniser looks up.
struct TextWord {
    QString display;   // as written, without surrounding punctuation
    QString spoken;    // lower case, ASCII apostrophe, used for the pronunciation lookup
    int offset = 0;    // position of `display` in the text (UTF-16 units)
    int sentence = 0;  // 0-based sentence number
};

// Splits a reading text into words. Hyphenated words become separate words
// ("well-known" -> "well", "known"); digits and letters stay together.
QList<TextWord> splitReadingText(const QString &text);

// Spellings to try in a US-English pronouncing dictionary for a word of the
// text, the word itself first (British "colour" -> "color",
// "recognise" -> "recognize", "travelled" -> "traveled").
QStringList spellingVariants(const QString &spoken);

// Matches recognised words to the expected ones in order (a longest common
// subsequence). Returns, for each expected word, the index of the recognised
// word matched to it, or -1.
QVector<int> matchInOrder(const QStringList &expected, const QStringList &recognised);

} // namespace vemlo::reading
