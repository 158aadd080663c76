#include "FileOps.h"

#include "PathRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Like the attribute reset to "archive only": the owner may read, write
// and (for folders) enter. Never follows a link.
void makeOwnerWritable(const QByteArray &path, bool folder)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return;
    const mode_t want = folder ? (S_IRUSR | S_IWUSR | S_IXUSR) : (S_IRUSR | S_IWUSR);
    if ((st.st_mode & want) != want)
        ::chmod(path.constData(), (st.st_mode & 07777) | want);
}

bool isRealFolder(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void removeTree(const QString &dir, const std::function<void(const QString &)> &onFile, int depth)
{
    const QByteArray dirBytes = QFile::encodeName(dir);
    if (!isRealFolder(dirBytes) || depth > 256)
        return;
    makeOwnerWritable(dirBytes, true);
    const QStringList names = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    for (const QString &name : names) {
        const QString full = dir + u'/' + name;
        const QByteArray bytes = QFile::encodeName(full);
        if (isRealFolder(bytes)) {
            removeTree(full, onFile, depth + 1);
            continue;
        }
        makeOwnerWritable(bytes, false);
        ::unlink(bytes.constData()); // a failure is ignored
        if (onFile)
            onFile(name);
    }
    ::rmdir(dirBytes.constData()); // fails when something was left; ignored
}

} // namespace

bool MyRemoveDir(const QString &dir, const std::function<void(const QString &fileName)> &onFile)
{
    const QString d = WithoutTrailingSlash(dir);
    if (d.isEmpty())
        return true;
    removeTree(d, onFile, 0);
    return true;
}
