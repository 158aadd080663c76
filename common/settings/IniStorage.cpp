#include "IniStorage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace {

const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

} // namespace

std::optional<IniData> LoadIniFile(const QString &path)
{
    // Only a regular file is read: a pipe or device in its place would block
    // or never end.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (f.size() > kMaxIniBytes)
        return std::nullopt;
    QByteArray data = f.read(kMaxIniBytes + 1);
    if (data.size() > kMaxIniBytes)
        return std::nullopt;
    IniData ini;
    if (data.startsWith(kUtf8Bom)) {
        ini.utf8 = true;
        data.remove(0, kUtf8Bom.size());
    }
    ini.source = std::move(data);
    SplitIniLines(ini);
    return ini;
}

bool SaveIniFile(const QString &path, const IniData &ini, const std::function<bool()> &beforeRename)
{
    const QFileInfo fi(path);
    if (fi.exists() && !fi.isWritable())
        return false; // a read-only settings file stays as it is
    QDir().mkpath(fi.absolutePath());
    // QSaveFile writes a temporary file, syncs it and renames it over the
    // old one: a crash leaves the old file or the new one, never half.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (ini.utf8 && out.write(kUtf8Bom) != kUtf8Bom.size()) {
        out.cancelWriting();
        return false;
    }
    for (const IniLine &l : ini.lines)
        if (out.write(l.bytes, l.size) != qint64(l.size)) {
            out.cancelWriting();
            return false;
        }
    if (beforeRename) {
        // The temporary file is made durable first, so that whatever the
        // caller waits for runs beside that sync; the sync in commit() then
        // finds nothing left to write.
        if (!out.flush() || ::fdatasync(out.handle()) != 0) {
            out.cancelWriting();
            return false;
        }
        if (!beforeRename()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}
