#include "IniFile.h"

#include "IniLines.h"
#include "IniStorage.h"

#include <QFileInfo>

#include <cstdint>

IniDocument::IniDocument(const QString &file) : m_file(file), d(std::make_unique<IniData>())
{
    auto loaded = LoadIniFile(file);
    if (loaded) {
        *d = std::move(*loaded);
    } else if (QFileInfo::exists(file)) {
        // Unreadable or not a settings file: reads give defaults and writes
        // leave it alone.
        m_writable = false;
    }
}

IniDocument::~IniDocument() = default;

QString IniDocument::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const SectionSpan s = FindIniSection(*d, section);
    const qsizetype k = FindIniKey(*d, s, key);
    return (k < 0 ? defaultValue : d->lines[size_t(k)].value()).left(kMaxIniValueChars);
}

int IniDocument::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const SectionSpan s = FindIniSection(*d, section);
    const qsizetype k = FindIniKey(*d, s, key);
    int result = defaultValue;
    if (k >= 0 && ParseIniInteger(d->lines[size_t(k)].value().left(kMaxIniValueChars), result))
        return result;
    return defaultValue;
}

void IniDocument::writeString(const QString &section, const QString &key, const QString &value)
{
    if (!m_writable)
        return;
    IniData &ini = *d;
    const SectionSpan s = FindIniSection(ini, section);
    if (s.header < 0) {
        TerminateIniLine(ini, qsizetype(ini.lines.size()) - 1);
        ini.append(MakeIniLine(u'[' + section + u']', ini.utf8));
        ini.append(MakeIniLine(key + u'=' + value, ini.utf8));
        m_modified = true;
    } else if (const qsizetype k = FindIniKey(ini, s, key); k >= 0) {
        IniLine line = MakeIniLine(ini.lines[size_t(k)].name() + u'=' + value, ini.utf8);
        if (line.raw() != ini.lines[size_t(k)].raw()) {
            ini.lines[size_t(k)] = std::move(line);
            m_modified = true;
        }
    } else {
        // After the last non-blank line of the section.
        qsizetype at = s.header;
        for (qsizetype i = s.header + 1; i < s.end; ++i) {
            for (char c : ini.lines[size_t(i)].raw())
                if (!IsIniBlankByte(c)) {
                    at = i;
                    break;
                }
        }
        TerminateIniLine(ini, at);
        ini.insert(at + 1, MakeIniLine(key + u'=' + value, ini.utf8));
        m_modified = true;
    }
}

void IniDocument::deleteKey(const QString &section, const QString &key)
{
    if (!m_writable)
        return;
    const SectionSpan s = FindIniSection(*d, section);
    const qsizetype k = FindIniKey(*d, s, key);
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
        TerminateIniLine(ini, qsizetype(ini.lines.size()) - 1); // ends the last line; no empty line yet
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
    if (!m_writable || !SaveIniFile(m_file, *d, beforeRename))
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
    QString t = TrimIniBlanks(text);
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
        const bool ok =
            base == 10 ? (c >= u'0' && c <= u'9') : QStringLiteral("0123456789abcdefABCDEF").contains(c);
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

int IniReadInteger(const QString &file, const QString &section, const QString &key, int defaultValue)
{
    return IniDocument(file).readInteger(section, key, defaultValue);
}

void IniWriteString(const QString &file, const QString &section, const QString &key, const QString &value)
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
