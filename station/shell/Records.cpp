#include "Records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


QString CleanFolderName(const QString &text)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (forbidden.contains(c))
            continue;
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            continue;
        out.append(c);
    }
    auto strip = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); };
    qsizetype b = 0, e = out.size();
    while (b < e && strip(out.at(b)))
        ++b;
    while (e > b && strip(out.at(e - 1)))
        --e;
    return out.mid(b, e - b);
}

QString RecordsRoot(const QString &prDataDir)
{
    return prDataDir + QStringLiteral("/VemloEGEPersonal/Records");
}

QString RecordsDateName(const QDate &date)
{
    return date.toString(QStringLiteral("dd_MM_yyyy"));
}

QString MakeRecDir(const QString &prDataDir, const QDate &date, const QString &className,
                   const QString &surname, const QString &firstName)
{
    QString cls = CleanFolderName(className);
    if (cls.isEmpty())
        cls = QStringLiteral("Без класса");
    QStringList parts;
    const QString s = CleanFolderName(surname), n = CleanFolderName(firstName);
    if (!s.isEmpty())
        parts << s;
    if (!n.isEmpty())
        parts << n;
    QString student = parts.join(QLatin1Char(' '));
    if (student.isEmpty())
        student = QStringLiteral("Без имени");

    const QString parent = RecordsRoot(prDataDir) + QLatin1Char('/') + RecordsDateName(date)
        + QLatin1Char('/') + cls;
    QDir dir;
    if (!dir.mkpath(parent))
        return QString();
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? student : QStringLiteral("%1 (%2)").arg(student).arg(n);
        const QString path = parent + QLatin1Char('/') + name;
        // mkdir fails when the folder exists, so two starts never share a folder
        if (dir.mkdir(path))
            return path + QLatin1Char('/');
        const QFileInfo fi(path);
        if (fi.isDir() && !fi.isSymLink()
            && QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
            return path + QLatin1Char('/'); // an empty folder left by a cancelled countdown
    }
    return QString();
}

QString FormatAnswerLength(qint64 ms)
{
    if (ms < 0)
        ms = 0;
    qint64 s = ms / 1000;
    qint64 m = 0;
    if (s > 59) {
        m = s / 60;
        s -= 60 * m;
    }
    return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}
