#include "IdentityFields.h"

#include "Records.h"

#include <QStringList>

namespace {

// UTF-8 bytes one UTF-16 code unit can take (a surrogate pair is 4 bytes
// for two units, a lone surrogate becomes U+FFFD).
constexpr int kMaxUtf8PerUnit = 3;
// A file name on Linux file systems, in bytes.
constexpr int kNameMax = 255;
// " (9999)": the number a repeated attempt of the same day gets (Records.cpp).
constexpr int kAttemptSuffix = 7;
static_assert(kMaxUtf8PerUnit * (kSurnameMaxLength + 1 + kFirstNameMaxLength) + kAttemptSuffix <= kNameMax,
              "the student folder must fit a file name");
static_assert(kMaxUtf8PerUnit * kClassMaxLength <= kNameMax, "the class folder must fit a file name");

} // namespace

bool IdentityTextFilled(const QString &text)
{
    return !text.trimmed().isEmpty() && !CleanFolderName(text).isEmpty();
}

QString IdentityDroppedNote(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QString();
    if (CleanFolderName(text).isEmpty())
        return QStringLiteral("Из этого текста не получится имя папки: поле считается пустым");

    QStringList dropped;
    bool controls = false;
    QString kept; // the text as CleanFolderName sees it before the ends are cut
    for (const QChar c : text) {
        if (FolderNameForbidden(c)) {
            const QString quoted = QStringLiteral("«%1»").arg(c);
            if (!dropped.contains(quoted))
                dropped << quoted;
        } else if (FolderNameControl(c)) {
            controls = true;
        } else {
            kept.append(c);
        }
    }
    const int singleCharacters = int(dropped.size());
    if (controls)
        dropped << QStringLiteral("управляющие символы");
    // the ends are cut of spaces and dots together (CleanFolderName)
    bool dots = false;
    for (qsizetype i = 0; i < kept.size() && FolderNameEdge(kept.at(i)); ++i)
        dots = dots || kept.at(i) == QLatin1Char('.');
    for (qsizetype i = kept.size() - 1; i >= 0 && FolderNameEdge(kept.at(i)); --i)
        dots = dots || kept.at(i) == QLatin1Char('.');
    if (dots)
        dropped << QStringLiteral("точки в начале и в конце");
    if (dropped.isEmpty())
        return QString();
    const bool one = dropped.size() == 1 && singleCharacters == 1;
    return QStringLiteral("%1 в имя папки: %2")
        .arg(one ? QStringLiteral("Не войдёт") : QStringLiteral("Не войдут"),
             dropped.join(QStringLiteral(", ")));
}

QString NextButtonHint(const QString &surname, const QString &firstName, const QString &className,
                       int variantCount)
{
    QStringList missing;
    if (!IdentityTextFilled(surname))
        missing << QStringLiteral("фамилию");
    if (!IdentityTextFilled(firstName))
        missing << QStringLiteral("имя");
    if (!IdentityTextFilled(className))
        missing << QStringLiteral("класс");
    QStringList lines;
    if (!missing.isEmpty())
        lines << QStringLiteral("Чтобы продолжить, укажите %1.").arg(missing.join(QStringLiteral(", ")));
    if (variantCount <= 0)
        lines << QStringLiteral("Нет ни одного варианта заданий для выбора.");
    return lines.join(QLatin1Char(' '));
}
