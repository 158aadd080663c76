#include "Records.h"

#include "FileReasons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool FolderNameForbidden(QChar c)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    return forbidden.contains(c);
}

bool FolderNameControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control;
}

bool FolderNameEdge(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('.');
}

QString CleanFolderName(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!FolderNameForbidden(c) && !FolderNameControl(c))
            out.append(c);
    }
    qsizetype b = 0, e = out.size();
    while (b < e && FolderNameEdge(out.at(b)))
        ++b;
    while (e > b && FolderNameEdge(out.at(e - 1)))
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

namespace {

// Makes one folder. A folder already there counts as made (made false);
// anything else there, or any other refusal, gives the system's reason.
bool makeFolder(const QString &path, bool *made, QString *reason)
{
    *made = false;
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
        *made = true;
        return true;
    }
    const int err = errno;
    if (err == EEXIST) {
        if (QFileInfo(path).isDir())
            return true;
        *reason = SystemReasonRu(ENOTDIR);
        return false;
    }
    *reason = SystemReasonRu(err);
    return false;
}

bool isEmptyFolder(const QString &path)
{
    const QFileInfo fi(path);
    return fi.isDir() && !fi.isSymLink()
           && QDir(path)
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                  .isEmpty();
}

// Folders made by one attempt at a records folder, removed again when the
// attempt fails, the deepest first; only ever empty ones that it made.
class MadeFolders {
public:
    void add(const QString &path) { m_paths << path; }
    void undo()
    {
        for (qsizetype i = m_paths.size() - 1; i >= 0; --i)
            ::rmdir(QFile::encodeName(m_paths.at(i)).constData());
        m_paths.clear();
    }

private:
    QStringList m_paths;
};

} // namespace

QString MakeRecDir(const QString &prDataDir, const QDate &date, const QString &className,
                   const QString &surname, const QString &firstName, RecDirFailure *failure)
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

    MadeFolders made;
    auto fail = [&](const QString &path, const QString &reason) {
        made.undo();
        if (failure)
            *failure = {path, reason};
        return QString();
    };

    // the parent folders, from the first one missing down to the class
    const QString parent = RecordsRoot(prDataDir) + QLatin1Char('/') + RecordsDateName(date)
        + QLatin1Char('/') + cls;
    QStringList missing;
    for (QString p = QDir::cleanPath(parent); !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString up = QFileInfo(p).path();
        if (up == p)
            break;
        p = up;
    }
    for (const QString &p : std::as_const(missing)) {
        bool madeNow = false;
        QString reason;
        if (!makeFolder(p, &madeNow, &reason))
            return fail(p, reason);
        if (madeNow)
            made.add(p);
    }
    if (!QFileInfo(parent).isDir())
        return fail(parent, SystemReasonRu(ENOTDIR));

    for (int k = 1; k < 10000; ++k) {
        const QString name = k == 1 ? student : QStringLiteral("%1 (%2)").arg(student).arg(k);
        const QString path = parent + QLatin1Char('/') + name;
        // a folder of that name already there is never shared by two starts
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
            return path + QLatin1Char('/');
        const int err = errno;
        if (err != EEXIST)
            return fail(path, SystemReasonRu(err));
        if (isEmptyFolder(path))
            return path + QLatin1Char('/'); // an empty folder left by a cancelled countdown
    }
    return fail(parent + QLatin1Char('/') + student, SystemReasonRu(EEXIST));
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
