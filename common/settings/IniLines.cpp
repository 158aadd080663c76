#include "IniLines.h"

#include "CodePage.h"

#include <cstring>

namespace {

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

} // namespace

bool IsIniBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool SameIniName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

IniLine::Kind ClassifyIniLine(QByteArrayView raw)
{
    qsizetype i = 0;
    while (i < raw.size() && IsIniBlankByte(raw[i]))
        ++i;
    if (i < raw.size() && raw[i] == '[')
        return IniLine::Section;
    return raw.indexOf('=') >= 0 ? IniLine::Key : IniLine::Other;
}

namespace {

QString decodeText(QByteArrayView bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : Cp1251ToUnicode(bytes);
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
    while (b < e && IsIniBlankByte(raw[b]))
        ++b;
    while (e > b && IsIniBlankByte(raw[e - 1]))
        --e;
    ++b; // the "["
    for (qsizetype i = b; i < e; ++i)
        if (raw[i] == ']') {
            e = i;
            break;
        }
    while (b < e && IsIniBlankByte(raw[b]))
        ++b;
    while (e > b && IsIniBlankByte(raw[e - 1]))
        --e;
    return qMax<qsizetype>(0, e - b);
}

} // namespace

qsizetype IniData::groupKey(qsizetype line) const
{
    return utf8 ? -1 : rawSectionNameLength(lines[size_t(line)].raw());
}

void IniData::addHeader(qsizetype line) const
{
    headers.push_back(line);
    groups[groupKey(line)].positions.push_back(qsizetype(headers.size()) - 1);
}

void IniData::index() const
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

qsizetype IniData::find(const QString &folded) const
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

void IniData::append(IniLine line)
{
    lines.push_back(std::move(line));
    if (indexed && lines.back().kind == IniLine::Section)
        addHeader(qsizetype(lines.size()) - 1);
}

void IniData::insert(qsizetype at, IniLine line)
{
    if (at == qsizetype(lines.size())) {
        append(std::move(line));
        return;
    }
    lines.insert(lines.begin() + at, std::move(line));
    indexed = false;
}

void IniData::erase(qsizetype at)
{
    lines.erase(lines.begin() + at);
    indexed = false;
}

void SplitIniLines(IniData &ini)
{
    const QByteArray &data = ini.source;
    const qsizetype n = data.size();
    const char *p = data.constData();
    const char *const endOfData = p + n;
    qsizetype breaks = 0;
    for (const char *q = p; (q = static_cast<const char *>(std::memchr(q, '\n', size_t(endOfData - q)))); ++q)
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
        line.kind = ClassifyIniLine(line.raw());
        pos = end;
    }
}

SectionSpan FindIniSection(const IniData &ini, const QString &section)
{
    SectionSpan s;
    const qsizetype pos = ini.find(section.toCaseFolded());
    if (pos < 0)
        return s;
    s.header = ini.headers[size_t(pos)];
    s.end =
        pos + 1 < qsizetype(ini.headers.size()) ? ini.headers[size_t(pos + 1)] : qsizetype(ini.lines.size());
    return s;
}

namespace {

// Length in bytes of a key line's name with its blanks removed.
qsizetype rawNameLength(QByteArrayView raw)
{
    qsizetype b = 0, e = raw.indexOf('=');
    while (b < e && IsIniBlankByte(raw[b]))
        ++b;
    while (e > b && IsIniBlankByte(raw[e - 1]))
        --e;
    return e - b;
}

} // namespace

qsizetype FindIniKey(const IniData &ini, const SectionSpan &s, const QString &key)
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
        if (SameIniName(l.name(), key))
            return i;
    }
    return -1;
}

IniLine MakeIniLine(const QString &text, bool utf8)
{
    IniLine line;
    // Characters that would break the line structure are written as blanks.
    QString one = text;
    for (QChar &c : one)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            c = u' ';
    line.setRaw(encodeText(one, utf8) + "\r\n");
    line.kind = ClassifyIniLine(line.raw());
    return line;
}

void TerminateIniLine(IniData &ini, qsizetype i)
{
    if (i < 0 || i >= qsizetype(ini.lines.size()))
        return;
    IniLine &line = ini.lines[size_t(i)];
    if (!line.terminated())
        line.setRaw(line.raw().toByteArray() + "\r\n");
}

QString TrimIniBlanks(const QString &s)
{
    return trimBlanks(s);
}
