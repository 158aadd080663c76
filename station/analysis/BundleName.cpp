#include "BundleName.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Leaves out what a file name on a USB stick or a school share cannot hold.
QString fileNamePart(const QString &text)
{
    static const QString bad = QStringLiteral("\\/:*?\"<>|");
    QString out;
    for (const QChar c : text)
        if (!bad.contains(c) && c.unicode() >= 0x20 && c.unicode() != 0x7f)
            out.append(c);
    while (!out.isEmpty() && (out.front() == QLatin1Char(' ') || out.front() == QLatin1Char('.')))
        out.remove(0, 1);
    while (!out.isEmpty() && (out.back() == QLatin1Char(' ') || out.back() == QLatin1Char('.')))
        out.chop(1);
    return out;
}

} // namespace

QString DefaultBundleName(const AttemptSummary &s)
{
    QStringList parts;
    if (s.date.isValid())
        parts << s.date.toString(QStringLiteral("dd.MM.yyyy"));
    for (const QString &p : {s.className, s.studentName()}) {
        const QString clean = fileNamePart(p);
        if (!clean.isEmpty())
            parts << clean;
    }
    if (parts.isEmpty())
        parts << QStringLiteral("Ответы");
    return parts.join(QLatin1Char(' ')) + QStringLiteral(".zip");
}

AttemptSummary SummaryForFolder(const QString &recordFolder)
{
    if (auto s = ReadAttemptSummary(recordFolder))
        return *s;
    AttemptSummary s;
    QDir dir(QDir::cleanPath(recordFolder));
    // A repeated attempt of the same day has its folder numbered: "Иванов Иван (2)".
    static const QRegularExpression repeat(QStringLiteral(" \\(\\d+\\)$"));
    const QString student = dir.dirName().remove(repeat);
    const int space = student.indexOf(QLatin1Char(' '));
    s.surname = space < 0 ? student : student.left(space);
    s.firstName = space < 0 ? QString() : student.mid(space + 1);
    if (dir.cdUp()) {
        s.className = dir.dirName();
        if (dir.cdUp())
            s.date = QDate::fromString(dir.dirName(), QStringLiteral("dd_MM_yyyy"));
    }
    s.answers = AnalyseAnswers(recordFolder);
    return s;
}
