#include "Param.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>


#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Windows-1251. Byte 0x98 has no character in the code page; it maps to
// U+0098 and back so that every byte sequence survives a read and a write.
const char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// An INI file larger than this is not a settings file; reads give defaults
// and writes leave it alone.
constexpr qint64 kMaxIniBytes = 16 * 1024 * 1024;
// The read buffer holds 2048 characters including the terminator.
constexpr int kMaxValueChars = 2047;

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\v' || u == '\f';
}

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of an INI file: its bytes exactly as read (terminator included)
// and what it means. The kind is told from the bytes alone; name and value
// are decoded the first time a lookup needs them, so a large file costs one
// pass over its bytes and only the lines that are looked at are decoded.
// A line that was read points into the file's buffer and costs no more than
// this small record; a changed or added line, or a decoded one, carries the
// rest in IniLineText.
struct IniLineText {
    QByteArray own;    // the bytes of a changed or added line
    bool decoded = false;
    QString name;      // section or key name, blanks removed
    QString value;     // key value, blanks and one pair of quotes removed
};

struct IniLine {
    enum Kind : quint8 { Other, Section, Key };
    const char *bytes = nullptr;
    quint32 size = 0;
    Kind kind = Other;
    mutable std::unique_ptr<IniLineText> text;

    QByteArrayView raw() const { return {bytes, qsizetype(size)}; }
    IniLineText &extra() const
    {
        if (!text)
            text = std::make_unique<IniLineText>();
        return *text;
    }
    void setRaw(QByteArray b)
    {
        IniLineText &t = extra();
        t.own = std::move(b);
        bytes = t.own.constData();
        size = quint32(t.own.size());
    }
    bool decoded() const { return text && text->decoded; }
    const QString &name() const { return text->name; }
    const QString &value() const { return text->value; }
    bool terminated() const { return size > 0 && (bytes[size - 1] == '\n' || bytes[size - 1] == '\r'); }
};

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

IniLine::Kind classify(QByteArrayView raw)
{
    qsizetype i = 0;
    while (i < raw.size() && isBlankByte(raw[i]))
        ++i;
    if (i < raw.size() && raw[i] == '[')
        return IniLine::Section;
    return raw.indexOf('=') >= 0 ? IniLine::Key : IniLine::Other;
}

QString decodeText(QByteArrayView bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : Cp1251ToUnicode(bytes.toByteArray());
}

QByteArray encodeText(const QString &text, bool utf8)
{
    return utf8 ? text.toUtf8() : UnicodeToCp1251(text);
}

void decodeLine(const IniLine &line, bool utf8)
{
    if (line.decoded())
        return;
    IniLineText &out = line.extra();
    out.decoded = true;
    QByteArrayView body = line.raw();
    while (body.endsWith('\n') || body.endsWith('\r'))
        body.chop(1);
    const QString text = decodeText(body, utf8);
    if (line.kind == IniLine::Section) {
        const QString t = trimBlanks(text);
        const qsizetype close = t.indexOf(u']');
        out.name = trimBlanks(close < 0 ? t.mid(1) : t.mid(1, close - 1));
        return;
    }
    if (line.kind != IniLine::Key)
        return; // not a key line: kept as it is, never matched
    const qsizetype eq = text.indexOf(u'=');
    out.name = trimBlanks(text.left(eq));
    QString v = trimBlanks(text.mid(eq + 1));
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    out.value = v;
}

// Length in bytes of a section line's name as decodeLine takes it: blanks
// around the line, the "[", up to the first "]" (or the end), blanks
// around the name removed.
qsizetype rawSectionNameLength(QByteArrayView raw)
{
    qsizetype b = 0, e = raw.size();
    while (b < e && isBlankByte(raw[b]))
        ++b;
    while (e > b && isBlankByte(raw[e - 1]))
        --e;
    ++b; // the "["
    for (qsizetype i = b; i < e; ++i)
        if (raw[i] == ']') {
            e = i;
            break;
        }
    while (b < e && isBlankByte(raw[b]))
        ++b;
    while (e > b && isBlankByte(raw[e - 1]))
        --e;
    return qMax<qsizetype>(0, e - b);
}

const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

} // namespace

// The lines of one file and an index of its section headers.
struct IniData {
    // The file's bytes (without a byte-order mark); the lines read from it
    // refer into this buffer, which is never changed after the split.
    QByteArray source;
    std::vector<IniLine> lines;
    // A file that starts with a UTF-8 byte-order mark is UTF-8 text; the
    // mark is skipped on reading and written back in front.
    bool utf8 = false;
    // Section headers in file order, and the first header of each name
    // (case-folded). The names are decoded lazily, in file order, only as
    // far as a lookup needs. In a one-byte file every byte is one character
    // and names that match without regard to case have the same length, so
    // the headers are grouped by the length of their raw name and a lookup
    // decodes only the headers of its own length: a section near the top of
    // a large file, or one behind many sections of other names, costs little.
    // Rebuilt after a line is inserted or removed in between.
    struct Group {
        std::vector<qsizetype> positions; // into headers, in file order
        qsizetype named = 0;              // positions[0, named) are in firstHeader
    };
    mutable bool indexed = false;
    mutable std::vector<qsizetype> headers;
    mutable QHash<qsizetype, Group> groups; // raw name length (-1: UTF-8) -> headers
    mutable QHash<QString, qsizetype> firstHeader; // name -> position in headers

    qsizetype groupKey(qsizetype line) const
    {
        return utf8 ? -1 : rawSectionNameLength(lines[size_t(line)].raw());
    }
    void addHeader(qsizetype line) const
    {
        headers.push_back(line);
        groups[groupKey(line)].positions.push_back(qsizetype(headers.size()) - 1);
    }
    void index() const
    {
        if (indexed)
            return;
        headers.clear();
        groups.clear();
        firstHeader.clear();
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i)
            if (lines[size_t(i)].kind == IniLine::Section)
                addHeader(i);
        indexed = true;
    }
    // Position in headers of the first section with this case-folded name,
    // or -1.
    qsizetype find(const QString &folded) const
    {
        index();
        if (const auto it = firstHeader.constFind(folded); it != firstHeader.cend())
            return it.value();
        const auto g = groups.find(utf8 ? -1 : folded.size());
        if (g == groups.end())
            return -1;
        Group &group = g.value();
        while (group.named < qsizetype(group.positions.size())) {
            const qsizetype pos = group.positions[size_t(group.named++)];
            const IniLine &l = lines[size_t(headers[size_t(pos)])];
            decodeLine(l, utf8);
            const QString name = l.name().toCaseFolded();
            if (!firstHeader.contains(name)) {
                firstHeader.insert(name, pos);
                if (name == folded)
                    return pos;
            }
        }
        return -1;
    }
    void append(IniLine line)
    {
        lines.push_back(std::move(line));
        if (indexed && lines.back().kind == IniLine::Section)
            addHeader(qsizetype(lines.size()) - 1);
    }
    void insert(qsizetype at, IniLine line)
    {
        if (at == qsizetype(lines.size())) {
            append(std::move(line));
            return;
        }
        lines.insert(lines.begin() + at, std::move(line));
        indexed = false;
    }
    void erase(qsizetype at)
    {
        lines.erase(lines.begin() + at);
        indexed = false;
    }
};

namespace {

// Splits the file's bytes into lines. A line ends at LF, CR LF or a CR
// alone (files written on old Macs); the terminator stays with the line.
// The lines refer into ini.source, which must not change afterwards.
void splitLines(IniData &ini)
{
    const QByteArray &data = ini.source;
    const qsizetype n = data.size();
    const char *p = data.constData();
    const char *const endOfData = p + n;
    qsizetype breaks = 0;
    for (const char *q = p; (q = static_cast<const char *>(std::memchr(q, '\n', size_t(endOfData - q))));
         ++q)
        ++breaks;
    ini.lines.reserve(size_t(breaks + 1));
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && p[end] != '\n' && p[end] != '\r')
            ++end;
        if (end < n) {
            if (p[end] == '\r' && end + 1 < n && p[end + 1] == '\n')
                ++end;
            ++end;
        }
        IniLine &line = ini.lines.emplace_back();
        line.bytes = p + pos;
        line.size = quint32(end - pos);
        line.kind = classify(line.raw());
        pos = end;
    }
}

// Reads and splits the file. Missing, unreadable or oversized files give
// nullopt; garbage inside a file is just lines that match nothing.
std::optional<IniData> loadIni(const QString &path)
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
    splitLines(ini);
    return ini;
}

// Index range of the first section with this name: header is the index of
// the section line itself, end the index of the next section line.
struct SectionSpan {
    qsizetype header = -1;
    qsizetype end = -1;
};

SectionSpan findSection(const IniData &ini, const QString &section)
{
    SectionSpan s;
    const qsizetype pos = ini.find(section.toCaseFolded());
    if (pos < 0)
        return s;
    s.header = ini.headers[size_t(pos)];
    s.end = pos + 1 < qsizetype(ini.headers.size()) ? ini.headers[size_t(pos + 1)]
                                                    : qsizetype(ini.lines.size());
    return s;
}

// Length in bytes of a key line's name with its blanks removed.
qsizetype rawNameLength(QByteArrayView raw)
{
    qsizetype b = 0, e = raw.indexOf('=');
    while (b < e && isBlankByte(raw[b]))
        ++b;
    while (e > b && isBlankByte(raw[e - 1]))
        --e;
    return e - b;
}

qsizetype findKey(const IniData &ini, const SectionSpan &s, const QString &key)
{
    if (s.header < 0)
        return -1;
    for (qsizetype i = s.header + 1; i < s.end; ++i) {
        const IniLine &l = ini.lines[i];
        if (l.kind != IniLine::Key)
            continue;
        // In a one-byte file every byte is one character, and names that
        // match without regard to case have the same length: a line of
        // another length is passed over without being decoded.
        if (!ini.utf8 && !l.decoded() && rawNameLength(l.raw()) != key.size())
            continue;
        decodeLine(l, ini.utf8);
        if (sameName(l.name(), key))
            return i;
    }
    return -1;
}

// Characters that would break the line structure are written as blanks.
QString oneLine(QString s)
{
    for (QChar &c : s)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            c = u' ';
    return s;
}

IniLine makeLine(const QString &text, bool utf8)
{
    IniLine line;
    line.setRaw(encodeText(oneLine(text), utf8) + "\r\n");
    line.kind = classify(line.raw());
    return line;
}

bool saveIni(const QString &path, const IniData &ini, const std::function<bool()> &beforeRename = {})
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

// Makes sure the line at index i ends with a line break before something is
// written after it.
void terminate(IniData &ini, qsizetype i)
{
    if (i < 0 || i >= qsizetype(ini.lines.size()))
        return;
    IniLine &line = ini.lines[size_t(i)];
    if (!line.terminated())
        line.setRaw(line.raw().toByteArray() + "\r\n");
}

// ---------------------------------------------------------------------------
// Registry stand-in: one JSON file per root under the user's configuration
// folder. Key paths and value names compare without regard to case, like the
// registry's.

const char *const kRootNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_USERS",
                                  "HKEY_CURRENT_CONFIG", "HKEY_CLASSES_ROOT"};

std::function<void(const QString &)> &registryMessageHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

void registryMessage(const QString &text)
{
    if (auto &h = registryMessageHandler()) {
        h(text);
        return;
    }
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    } else {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

// The root currently selected by RootKey (the accessor starts on the
// current user's hive).
QString g_selectedRoot = QStringLiteral("HKEY_CURRENT_USER");

QString configDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/VemloEGEPersonal");
}

QString registryFile(const QString &root)
{
    return configDir() + QStringLiteral("/registry/") + root + QStringLiteral(".json");
}

// Normalises a key path: "\" separated, no leading or trailing separator.
// An empty component makes the path invalid.
std::optional<QString> normaliseKeyPath(QString path)
{
    path.replace(u'/', u'\\'); // keep one separator; "/" is not a registry character we use
    while (path.startsWith(u'\\'))
        path.remove(0, 1);
    while (path.endsWith(u'\\'))
        path.chop(1);
    if (path.isEmpty())
        return QString();
    for (const QString &part : path.split(u'\\'))
        if (part.isEmpty())
            return std::nullopt;
    return path;
}

struct RegStore {
    QString path;
    QJsonObject keys; // key path -> { value name -> string }
};

std::optional<RegStore> loadStore(const QString &root)
{
    RegStore st;
    st.path = registryFile(root);
    QFile f(st.path);
    if (!f.exists())
        return st;
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.read(kMaxIniBytes), &err);
    f.close();
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        // A damaged store is kept aside for inspection and a fresh one begins.
        QFile::remove(st.path + QStringLiteral(".damaged"));
        QFile::rename(st.path, st.path + QStringLiteral(".damaged"));
        return st;
    }
    st.keys = doc.object().value(QStringLiteral("keys")).toObject();
    return st;
}

bool saveStore(const RegStore &st)
{
    QDir dir;
    if (!dir.mkpath(QFileInfo(st.path).absolutePath()))
        return false;
    QFile::setPermissions(configDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile out(st.path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QJsonObject top;
    top.insert(QStringLiteral("keys"), st.keys);
    out.write(QJsonDocument(top).toJson());
    return out.commit();
}

QString findKeyName(const QJsonObject &keys, const QString &path)
{
    for (auto it = keys.begin(); it != keys.end(); ++it)
        if (sameName(it.key(), path))
            return it.key();
    return QString();
}

// Opens (creating when needed) a key; returns its stored name.
std::optional<QString> openOrCreateKey(RegStore &st, const QString &rawPath, bool &created)
{
    created = false;
    const auto path = normaliseKeyPath(rawPath);
    if (!path)
        return std::nullopt;
    const QString existing = findKeyName(st.keys, *path);
    if (!existing.isEmpty() || path->isEmpty())
        return path->isEmpty() ? QString() : existing;
    // Create the key and its missing parents.
    const QStringList parts = path->split(u'\\');
    QString prefix;
    for (const QString &part : parts) {
        prefix = prefix.isEmpty() ? part : prefix + u'\\' + part;
        if (findKeyName(st.keys, prefix).isEmpty())
            st.keys.insert(prefix, QJsonObject());
    }
    created = true;
    return *path;
}

const QString kShellFoldersKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

QString xdgShellFolder(const QString &root, const QString &keyPath, const QString &valueName)
{
    if (root != QLatin1String("HKEY_CURRENT_USER"))
        return QString();
    const auto path = normaliseKeyPath(keyPath);
    if (!path || !sameName(*path, kShellFoldersKey))
        return QString();
    if (sameName(valueName, QStringLiteral("Programs")))
        return GetSpecialFolderPath(2);
    if (sameName(valueName, QStringLiteral("Desktop")))
        return GetSpecialFolderPath(16);
    return QString();
}

} // namespace

// ---- Encoding ----

QString Cp1251ToUnicode(const QByteArray &bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        d[i] = QChar(b < 0x80 ? char16_t(b) : kCp1251High[b - 0x80]);
    }
    return out;
}

QByteArray UnicodeToCp1251(const QString &text)
{
    static const auto reverse = [] {
        std::vector<std::pair<char16_t, unsigned char>> r;
        for (int i = 0; i < 128; ++i)
            r.emplace_back(kCp1251High[i], static_cast<unsigned char>(0x80 + i));
        return r;
    }();
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        char mapped = '?';
        for (const auto &[ch, byte] : reverse)
            if (ch == u) {
                mapped = char(byte);
                break;
            }
        out.append(mapped);
    }
    return out;
}

// ---- INI files ----

IniDocument::IniDocument(const QString &file) : m_file(file), d(std::make_unique<IniData>())
{
    auto loaded = loadIni(file);
    if (loaded) {
        *d = std::move(*loaded);
    } else if (QFileInfo::exists(file)) {
        // Unreadable or not a settings file: reads give defaults and writes
        // leave it alone.
        m_writable = false;
    }
}

IniDocument::~IniDocument() = default;

QString IniDocument::readString(const QString &section, const QString &key,
                                const QString &defaultValue) const
{
    const SectionSpan s = findSection(*d, section);
    const qsizetype k = findKey(*d, s, key);
    return (k < 0 ? defaultValue : d->lines[size_t(k)].value()).left(kMaxValueChars);
}

int IniDocument::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const SectionSpan s = findSection(*d, section);
    const qsizetype k = findKey(*d, s, key);
    int result = defaultValue;
    if (k >= 0 && ParseIniInteger(d->lines[size_t(k)].value().left(kMaxValueChars), result))
        return result;
    return defaultValue;
}

void IniDocument::writeString(const QString &section, const QString &key, const QString &value)
{
    if (!m_writable)
        return;
    IniData &ini = *d;
    const SectionSpan s = findSection(ini, section);
    if (s.header < 0) {
        terminate(ini, qsizetype(ini.lines.size()) - 1);
        ini.append(makeLine(u'[' + section + u']', ini.utf8));
        ini.append(makeLine(key + u'=' + value, ini.utf8));
        m_modified = true;
    } else if (const qsizetype k = findKey(ini, s, key); k >= 0) {
        IniLine line = makeLine(ini.lines[size_t(k)].name() + u'=' + value, ini.utf8);
        if (line.raw() != ini.lines[size_t(k)].raw()) {
            ini.lines[size_t(k)] = std::move(line);
            m_modified = true;
        }
    } else {
        // After the last non-blank line of the section.
        qsizetype at = s.header;
        for (qsizetype i = s.header + 1; i < s.end; ++i) {
            for (char c : ini.lines[size_t(i)].raw())
                if (!isBlankByte(c)) {
                    at = i;
                    break;
                }
        }
        terminate(ini, at);
        ini.insert(at + 1, makeLine(key + u'=' + value, ini.utf8));
        m_modified = true;
    }
}

void IniDocument::deleteKey(const QString &section, const QString &key)
{
    if (!m_writable)
        return;
    const SectionSpan s = findSection(*d, section);
    const qsizetype k = findKey(*d, s, key);
    if (k < 0)
        return;
    d->erase(k);
    m_modified = true;
}

void IniDocument::appendEmptyLine()
{
    if (!m_writable)
        return;
    IniData &ini = *d;
    if (!ini.lines.empty() && !ini.lines.back().terminated()) {
        terminate(ini, qsizetype(ini.lines.size()) - 1); // ends the last line; no empty line yet
    } else {
        IniLine line;
        line.setRaw(QByteArrayLiteral("\r\n"));
        ini.append(std::move(line));
    }
    m_modified = true;
}

bool IniDocument::commit()
{
    return commit({});
}

bool IniDocument::commit(const std::function<bool()> &beforeRename)
{
    if (!m_modified)
        return beforeRename ? beforeRename() : true;
    if (!m_writable || !saveIni(m_file, *d, beforeRename))
        return false;
    m_modified = false;
    return true;
}

bool IniDocument::encodedAsUtf8() const
{
    return d->utf8;
}

QString IniReadString(const QString &file, const QString &section, const QString &key,
                      const QString &defaultValue)
{
    return IniDocument(file).readString(section, key, defaultValue);
}

bool ParseIniInteger(const QString &text, int &value)
{
    QString t = trimBlanks(text);
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty() || t.size() > 20)
        return false;
    for (const QChar c : t) {
        const bool ok = base == 10 ? (c >= u'0' && c <= u'9') : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!ok)
            return false;
    }
    bool ok = false;
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok)
        return false;
    qint64 v;
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFull)
            return false;
        v = qint64(qint32(quint32(magnitude))); // $FFFFFFFF is -1, as the platform reads it
    } else {
        if (magnitude > 2147483648ull)
            return false;
        v = qint64(magnitude);
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int(v);
    return true;
}

int IniReadInteger(const QString &file, const QString &section, const QString &key,
                   int defaultValue)
{
    return IniDocument(file).readInteger(section, key, defaultValue);
}

void IniWriteString(const QString &file, const QString &section, const QString &key,
                    const QString &value)
{
    IniDocument ini(file);
    ini.writeString(section, key, value);
    ini.commit();
}

void IniDeleteKey(const QString &file, const QString &section, const QString &key)
{
    IniDocument ini(file);
    ini.deleteKey(section, key);
    ini.commit();
}

// ---- Registry stand-in ----

bool RootKey(const QString &rootName)
{
    g_selectedRoot = QStringLiteral("HKEY_CURRENT_USER");
    for (const char *name : kRootNames)
        if (rootName == QLatin1String(name)) {
            g_selectedRoot = rootName;
            return true;
        }
    return false;
}

QString RegReadKeyString(const QString &rootName, const QString &keyPath, const QString &valueName)
{
    if (!RootKey(rootName)) {
        registryMessage(QStringLiteral("Ошибка назначения ключа ресстра!"));
        return QString();
    }
    auto st = loadStore(g_selectedRoot);
    bool created = false;
    std::optional<QString> key;
    if (st)
        key = openOrCreateKey(*st, keyPath, created);
    if (!st || !key || (created && !saveStore(*st))) {
        registryMessage(QStringLiteral("Ошибка открытия ключа ресстра!"));
        return QString();
    }
    const QJsonObject values = st->keys.value(*key).toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        if (sameName(it.key(), valueName))
            return it.value().toString();
    return xdgShellFolder(g_selectedRoot, keyPath, valueName);
}

void RegWriteKeyString(const QString &rootName, const QString &keyPath, const QString &valueName,
                       const QString &value)
{
    if (!RootKey(rootName)) {
        registryMessage(QStringLiteral("Ошибка назначения ключа ресстра!"));
        return;
    }
    auto st = loadStore(g_selectedRoot);
    bool created = false;
    std::optional<QString> key;
    if (st)
        key = openOrCreateKey(*st, keyPath, created);
    if (!st || !key || key->isEmpty()) {
        registryMessage(QStringLiteral("Ошибка записи значения реестра!"));
        return;
    }
    QJsonObject values = st->keys.value(*key).toObject();
    QString name = valueName;
    for (auto it = values.begin(); it != values.end(); ++it)
        if (sameName(it.key(), valueName)) {
            name = it.key();
            break;
        }
    values.insert(name, value);
    st->keys.insert(*key, values);
    if (!saveStore(*st))
        registryMessage(QStringLiteral("Ошибка записи значения реестра!"));
}

bool RegDeleteKeyTree(const QString &rootName, const QString &keyPath)
{
    if (!RootKey(rootName))
        return false;
    const auto path = normaliseKeyPath(keyPath);
    if (!path || path->isEmpty())
        return false;
    auto st = loadStore(g_selectedRoot);
    if (!st)
        return false;
    const QString prefix = *path + u'\\';
    bool existed = false;
    for (const QString &k : st->keys.keys())
        if (sameName(k, *path) || k.startsWith(prefix, Qt::CaseInsensitive)) {
            st->keys.remove(k);
            existed = true;
        }
    bool anyValue = false;
    for (auto it = st->keys.begin(); it != st->keys.end() && !anyValue; ++it)
        anyValue = !it.value().toObject().isEmpty();
    if (existed && !anyValue) {
        // No value left (keys that reads made hold none): no store file, and
        // no folders made only for it.
        QFile::remove(st->path);
        QDir().rmdir(QFileInfo(st->path).absolutePath());
        QDir().rmdir(configDir());
    } else if (existed) {
        saveStore(*st);
    }
    return existed;
}

void SetRegistryMessageHandler(std::function<void(const QString &text)> handler)
{
    registryMessageHandler() = std::move(handler);
}

QString TrimIniBlanks(const QString &s)
{
    return trimBlanks(s);
}

QString StationConfigDir()
{
    return configDir();
}

QString RegistryStoreDir()
{
    return configDir() + QStringLiteral("/registry");
}

// ---- Shell folders ----

QString GetSpecialFolderPath(int csidl)
{
    auto loc = [](QStandardPaths::StandardLocation l) {
        return QStandardPaths::writableLocation(l);
    };
    switch (csidl) {
    case 0x0000: // CSIDL_DESKTOP
    case 0x0010: // CSIDL_DESKTOPDIRECTORY
    case 0x0019: // CSIDL_COMMON_DESKTOPDIRECTORY
        return loc(QStandardPaths::DesktopLocation);
    case 0x0002: // CSIDL_PROGRAMS
    case 0x000B: // CSIDL_STARTMENU
    case 0x0016: // CSIDL_COMMON_STARTMENU
    case 0x0017: // CSIDL_COMMON_PROGRAMS
        return loc(QStandardPaths::ApplicationsLocation);
    case 0x0005: // CSIDL_PERSONAL
    case 0x002E: // CSIDL_COMMON_DOCUMENTS
        return loc(QStandardPaths::DocumentsLocation);
    case 0x0007: // CSIDL_STARTUP
    case 0x0018: // CSIDL_COMMON_STARTUP
        return loc(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    case 0x000D: // CSIDL_MYMUSIC
        return loc(QStandardPaths::MusicLocation);
    case 0x000E: // CSIDL_MYVIDEO
        return loc(QStandardPaths::MoviesLocation);
    case 0x0015: // CSIDL_TEMPLATES
        return QDir::homePath() + QStringLiteral("/Templates");
    case 0x001A: // CSIDL_APPDATA
        return loc(QStandardPaths::GenericConfigLocation);
    case 0x001C: // CSIDL_LOCAL_APPDATA
        return loc(QStandardPaths::GenericDataLocation);
    case 0x0020: // CSIDL_INTERNET_CACHE
        return loc(QStandardPaths::GenericCacheLocation);
    case 0x0023: // CSIDL_COMMON_APPDATA
        return DefaultPrDataDir();
    case 0x0024: // CSIDL_WINDOWS: the system's own files
        return QStringLiteral("/usr");
    case 0x0025: // CSIDL_SYSTEM
        return QStringLiteral("/usr/bin");
    case 0x0026: // CSIDL_PROGRAM_FILES
        return QStringLiteral("/opt");
    case 0x0027: // CSIDL_MYPICTURES
        return loc(QStandardPaths::PicturesLocation);
    case 0x0028: // CSIDL_PROFILE
        return QDir::homePath();
    default:
        return QString();
    }
}

// ---- Data folders ----

QString DefaultPrDataDir()
{
    QString dir = qEnvironmentVariable("ALLUSERSPROFILE");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    dir.replace(u'\\', u'/');
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

QString DataDirFor(const QString &prDataDir)
{
    QString base = prDataDir;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/VemloEGEPersonal/");
}

