#include "PackStore.h"

#include "CodePage.h"
#include "IniFile.h"
#include "PathRules.h"

#include <QComboBox>
#include <QFile>
#include <QWidget>

#include <optional>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A pack list bigger than this is not one; readers see no lines.
constexpr qint64 kMaxPackListBytes = 16 * 1024 * 1024;

// The file's lines as raw bytes, line ends (LF, CR LF) removed; the last line
// counts with or without a final line break. nullopt when it cannot be read.
std::optional<QList<QByteArray>> readRawLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // at most one byte over the limit, in a buffer no larger than the file
    const qint64 want = f.isSequential() ? kMaxPackListBytes + 1 : qMin(f.size(), kMaxPackListBytes) + 1;
    QByteArray data = f.read(want);
    if (data.size() == want && want <= kMaxPackListBytes)
        data += f.read(kMaxPackListBytes + 1 - want); // it grew meanwhile
    if (data.size() > kMaxPackListBytes || f.error() != QFileDevice::NoError)
        return std::nullopt;
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // nothing follows a final line break
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

// A list that cannot be read gives the same empty result as a list without lines, so the lookups
// below need no error path.
QStringList readLines(const QString &path)
{
    QStringList out;
    if (const auto raw = readRawLines(path))
        for (const QByteArray &l : *raw)
            out.append(Cp1251ToUnicode(l));
    return out;
}

// Creates or empties the file, writes all bytes and returns true only after fsync() and close()
// succeed too. On failure a partial file may remain; the caller removes it.
bool writeAllSynced(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again. A short write is handled below by moving p on.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

// Syncs the folder entry itself, because after a rename the new name lives in the folder, not in
// the file. Best effort: errors are ignored.
void syncFolder(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString PackListPath(const QString &dataDir)
{
    return dataDir + QStringLiteral("Variants.ini");
}

QStringList ReadVariantNames(const QString &dataDir)
{
    QStringList names;
    for (const QString &line : readLines(PackListPath(dataDir)))
        if (line.contains(QStringLiteral("=Variants\\")))
            names.append(line.left(line.indexOf(u'=')));
    return names;
}

void SetListInComboBox(QComboBox *variantList, QWidget *viewButton, const QString &dataDir)
{
    variantList->addItems(ReadVariantNames(dataDir));
    const bool any = variantList->count() > 0;
    if (any)
        variantList->setCurrentIndex(0);
    variantList->setEnabled(any);
    if (viewButton)
        viewButton->setEnabled(any);
}

void SetVariantList(QStringList &lstPack, const QString &dataDir)
{
    // The cut assumes that the brackets are the first and last character of the line:
    // "[VemloEGEVarPack3]" gives "VemloEGEVarPack3".
    for (const QString &line : readLines(PackListPath(dataDir)))
        if (line.contains(QStringLiteral("[VemloEGEVarPack")))
            lstPack.append(line.mid(1, line.size() - 2));
}

std::optional<QString> FindVariantFile(const QString &variantName, const QStringList &lstPack,
                                       const QString &dataDir)
{
    // The list's own mark of no file, as a value or as the default of a
    // missing key; it goes no further than this function.
    const QString none = QStringLiteral("none");
    // One read of the pack list for the whole search, however many sections.
    const IniDocument list(PackListPath(dataDir));
    for (const QString &section : lstPack) {
        const QString value = list.readString(section, variantName, none);
        if (value != none)
            return WithForwardSlashes(value);
    }
    return std::nullopt;
}

QString FindVariantSection(const QString &variantName, const QString &dataDir)
{
    QString section;
    for (const QString &line : readLines(PackListPath(dataDir))) {
        if (line.contains(u'[')) {
            // A bracket line without a usable "]" clears the section, so the variants after it are
            // not credited to the previous header.
            const qsizetype close = line.indexOf(u']');
            section = close < 1 ? QString() : line.mid(1, close - 1);
        }
        // The line whose key is the name; a longer name that merely contains
        // it ("... Пакет 20" for "... Пакет 2") is not the variant's line.
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq).trimmed() == variantName)
            return section;
    }
    return section;
}

QString PackFilePath(const QString &dataDir, const QString &relativePath)
{
    return dataDir + WithForwardSlashes(relativePath);
}

bool CompactPackList(const QString &dataDir)
{
    const QString listPath = PackListPath(dataDir);
    // With no list there is nothing to squeeze, which counts as success.
    if (!QFile::exists(listPath))
        return true;
    const auto lines = readRawLines(listPath);
    if (!lines)
        return false;
    // The lines stay undecoded, so their text is copied byte for byte; line ends become CR LF. The
    // lines "a", "", "", "b" come out as "a", "", "b".
    QByteArray out;
    bool lastEmpty = false;
    for (const QByteArray &l : *lines) {
        if (l.isEmpty()) {
            if (lastEmpty)
                continue;
            lastEmpty = true;
        } else {
            lastEmpty = false;
        }
        out.append(l);
        out.append("\r\n");
    }
    const QString tmpPath = dataDir + QStringLiteral("Variants2.ini");
    if (!writeAllSynced(tmpPath, out)) {
        QFile::remove(tmpPath);
        return false;
    }
    // rename() replaces the old list in one step: a crash leaves either the
    // old or the new list, never none.
    if (std::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(listPath).constData()) != 0) {
        QFile::remove(tmpPath);
        return false;
    }
    // Comes after the rename, since it is the rename that has to reach the disk.
    syncFolder(dataDir);
    return true;
}
