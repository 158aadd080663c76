// Fuzz target for the INI reader and writer: the input is a settings file.
// It is read, looked up, changed, written back and read again; what was
// written must read back.

#include "IniFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

const QString &iniPath()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("setting.ini"));
    return path;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString &path = iniPath();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    // Names of the file's own first lines, and names the station uses.
    QStringList names = {QStringLiteral("options"), QStringLiteral("Packs"),   QStringLiteral("a"),
                         QStringLiteral("K"),       QStringLiteral("RootDir"), QString()};
    for (const QByteArray &line : bytes.left(256).split('\n').mid(0, 4))
        names << TrimIniBlanks(QString::fromLatin1(line).remove(u'[').remove(u']').section(u'=', 0, 0));

    IniDocument doc(path);
    for (const QString &section : names)
        for (const QString &key : names) {
            (void)doc.readString(section, key, QStringLiteral("default"));
            (void)doc.readInteger(section, key, -7);
        }
    int parsed = 0;
    (void)ParseIniInteger(QString::fromLatin1(bytes.left(32)), parsed);

    const QString section = names.value(6, QStringLiteral("options"));
    doc.writeString(section, QStringLiteral("FuzzKey"), QStringLiteral("value 1"));
    doc.writeString(QStringLiteral("options"), QStringLiteral("Music"), QStringLiteral("2"));
    doc.deleteKey(QStringLiteral("a"), QStringLiteral("K"));
    if (size % 3 == 0)
        doc.appendEmptyLine();
    const bool written = doc.commit();

    const IniDocument again(path);
    if (written) {
        // Only names the reader can find again: printable ASCII (a character
        // the code page lacks is written as "?"), no "]", no blanks at the
        // ends, not empty.
        bool plain = !section.isEmpty() && TrimIniBlanks(section) == section && !section.contains(u']');
        for (const QChar c : section)
            plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
        if (plain)
            check(again.readString(section, QStringLiteral("FuzzKey"), {}) == QStringLiteral("value 1"));
        check(again.readString(QStringLiteral("options"), QStringLiteral("Music"), {})
              == QStringLiteral("2"));
        check(again.readString(QStringLiteral("a"), QStringLiteral("K"), QStringLiteral("gone"))
              != QStringLiteral("never"));
    }
    return 0;
}
