#include "Param.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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
// and what it means.
struct IniLine {
    enum Kind { Other, Section, Key };
    QByteArray raw;
    Kind kind = Other;
    QString name;  // section or key name, blanks removed
    QString value; // key value, blanks and one pair of quotes removed
};

struct IniFile {
    std::vector<IniLine> lines;
};

void parseLine(IniLine &line)
{
    QByteArray body = line.raw;
    while (body.endsWith('\n') || body.endsWith('\r'))
        body.chop(1);
    const QString text = Cp1251ToUnicode(body);
    const QString t = trimBlanks(text);
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        line.kind = IniLine::Section;
        line.name = trimBlanks(close < 0 ? t.mid(1) : t.mid(1, close - 1));
        return;
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return; // not a key line: kept as it is, never matched
    line.kind = IniLine::Key;
    line.name = trimBlanks(text.left(eq));
    QString v = trimBlanks(text.mid(eq + 1));
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    line.value = v;
}

// Reads and splits the file. Missing, unreadable or oversized files give
// nullopt; garbage inside a file is just lines that match nothing.
std::optional<IniFile> loadIni(const QString &path)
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
    const QByteArray data = f.read(kMaxIniBytes + 1);
    if (data.size() > kMaxIniBytes)
        return std::nullopt;
    IniFile ini;
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype nl = data.indexOf('\n', pos);
        const qsizetype end = nl < 0 ? data.size() : nl + 1;
        IniLine line;
        line.raw = data.mid(pos, end - pos);
        parseLine(line);
        ini.lines.push_back(std::move(line));
        pos = end;
    }
    return ini;
}

// Index range [first, last) of the key lines of the first section with this
// name; first is the index of the section line itself.
struct SectionSpan {
    qsizetype header = -1;
    qsizetype end = -1;
};

SectionSpan findSection(const IniFile &ini, const QString &section)
{
    SectionSpan s;
    for (qsizetype i = 0; i < qsizetype(ini.lines.size()); ++i) {
        const IniLine &l = ini.lines[i];
        if (l.kind != IniLine::Section)
            continue;
        if (s.header >= 0) {
            s.end = i;
            return s;
        }
        if (sameName(l.name, section))
            s.header = i;
    }
    if (s.header >= 0)
        s.end = qsizetype(ini.lines.size());
    return s;
}

qsizetype findKey(const IniFile &ini, const SectionSpan &s, const QString &key)
{
    if (s.header < 0)
        return -1;
    for (qsizetype i = s.header + 1; i < s.end; ++i) {
        const IniLine &l = ini.lines[i];
        if (l.kind == IniLine::Key && sameName(l.name, key))
            return i;
    }
    return -1;
}

std::optional<QString> lookup(const QString &file, const QString &section, const QString &key)
{
    const auto ini = loadIni(file);
    if (!ini)
        return std::nullopt;
    const SectionSpan s = findSection(*ini, section);
    const qsizetype k = findKey(*ini, s, key);
    if (k < 0)
        return std::nullopt;
    return ini->lines[k].value;
}

// Characters that would break the line structure are written as blanks.
QString oneLine(QString s)
{
    for (QChar &c : s)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            c = u' ';
    return s;
}

QByteArray makeLine(const QString &text)
{
    return UnicodeToCp1251(oneLine(text)) + "\r\n";
}

bool saveIni(const QString &path, const IniFile &ini)
{
    const QFileInfo fi(path);
    if (fi.exists() && !fi.isWritable())
        return false; // a read-only settings file stays as it is
    QDir().mkpath(fi.absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const IniLine &l : ini.lines)
        if (out.write(l.raw) != l.raw.size()) {
            out.cancelWriting();
            return false;
        }
    return out.commit();
}

// Makes sure the line at index i ends with a line break before something is
// written after it.
void terminate(IniFile &ini, qsizetype i)
{
    if (i < 0 || i >= qsizetype(ini.lines.size()))
        return;
    QByteArray &raw = ini.lines[i].raw;
    if (!raw.endsWith('\n'))
        raw += "\r\n";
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

// ---------------------------------------------------------------------------
// Protected password.

const QByteArray kProtectedPrefix = QByteArrayLiteral("vemlo-sb1:");

bool sodiumReady()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

QString keyFilePath()
{
    return configDir() + QStringLiteral("/password.key");
}

std::optional<QByteArray> readKey()
{
    QFile f(keyFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray key = f.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    return key;
}

// Creates the per-user key file (mode 0600) when it is missing or unusable.
std::optional<QByteArray> readOrCreateKey()
{
    if (auto key = readKey())
        return key;
    const QString dir = configDir();
    if (!QDir().mkpath(dir))
        return std::nullopt;
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    const QByteArray path = QFile::encodeName(keyFilePath());
    const QByteArray tmp = path + ".new";
    ::unlink(tmp.constData());
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size();
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !synced || ::rename(tmp.constData(), path.constData()) != 0) {
        ::unlink(tmp.constData());
        return std::nullopt;
    }
    return key;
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

QString IniReadString(const QString &file, const QString &section, const QString &key,
                      const QString &defaultValue)
{
    const auto v = lookup(file, section, key);
    return (v ? *v : defaultValue).left(kMaxValueChars);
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
    const auto v = lookup(file, section, key);
    int result = defaultValue;
    if (v && ParseIniInteger(v->left(kMaxValueChars), result))
        return result;
    return defaultValue;
}

void IniWriteString(const QString &file, const QString &section, const QString &key,
                    const QString &value)
{
    IniFile ini;
    if (QFileInfo::exists(file)) {
        auto loaded = loadIni(file);
        if (!loaded)
            return; // unreadable or not a settings file: leave it alone
        ini = std::move(*loaded);
    }
    const SectionSpan s = findSection(ini, section);
    if (s.header < 0) {
        terminate(ini, qsizetype(ini.lines.size()) - 1);
        IniLine head;
        head.raw = makeLine(u'[' + section + u']');
        IniLine line;
        line.raw = makeLine(key + u'=' + value);
        ini.lines.push_back(std::move(head));
        ini.lines.push_back(std::move(line));
    } else if (const qsizetype k = findKey(ini, s, key); k >= 0) {
        ini.lines[k].raw = makeLine(ini.lines[k].name + u'=' + value);
    } else {
        // After the last non-blank line of the section.
        qsizetype at = s.header;
        for (qsizetype i = s.header + 1; i < s.end; ++i)
            if (!trimBlanks(Cp1251ToUnicode(ini.lines[i].raw)).isEmpty())
                at = i;
        terminate(ini, at);
        IniLine line;
        line.raw = makeLine(key + u'=' + value);
        ini.lines.insert(ini.lines.begin() + at + 1, std::move(line));
    }
    saveIni(file, ini);
}

void IniDeleteKey(const QString &file, const QString &section, const QString &key)
{
    auto ini = loadIni(file);
    if (!ini)
        return;
    const SectionSpan s = findSection(*ini, section);
    const qsizetype k = findKey(*ini, s, key);
    if (k < 0)
        return;
    ini->lines.erase(ini->lines.begin() + k);
    saveIni(file, *ini);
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
    if (existed)
        saveStore(*st);
    return existed;
}

void SetRegistryMessageHandler(std::function<void(const QString &text)> handler)
{
    registryMessageHandler() = std::move(handler);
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

// ---- Protected proxy password ----

QString ProtectPassword(const QString &plain)
{
    if (plain.isEmpty())
        return QString();
    if (!sodiumReady())
        return QString();
    const auto key = readOrCreateKey();
    if (!key)
        return QString();
    const QByteArray msg = plain.toUtf8();
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(msg.constData()),
                          (unsigned long long)msg.size(), nonce,
                          reinterpret_cast<const unsigned char *>(key->constData()));
    return QString::fromLatin1(kProtectedPrefix + box.toBase64());
}

QString UnprotectPassword(const QString &stored)
{
    const QString t = trimBlanks(stored);
    if (t.isEmpty())
        return QString();
    const QByteArray latin = t.toLatin1();
    if (latin.startsWith(kProtectedPrefix)) {
        const auto decoded = QByteArray::fromBase64Encoding(latin.mid(kProtectedPrefix.size()),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || !sodiumReady())
            return QString();
        const QByteArray box = *decoded;
        if (box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
            return QString();
        const auto key = readKey();
        if (!key)
            return QString();
        const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
        const qsizetype cipherLen = box.size() - crypto_secretbox_NONCEBYTES;
        QByteArray plain(cipherLen - crypto_secretbox_MACBYTES, '\0');
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                       nonce + crypto_secretbox_NONCEBYTES,
                                       (unsigned long long)cipherLen, nonce,
                                       reinterpret_cast<const unsigned char *>(key->constData())) != 0)
            return QString();
        return QString::fromUtf8(plain);
    }
    // The plain form: Base64 of the password's UTF-8 bytes.
    if (t.size() != latin.size() || QString::fromLatin1(latin) != t)
        return QString();
    const auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QString();
    const QByteArray bytes = *decoded;
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return QString(); // not UTF-8 text
    return text;
}
