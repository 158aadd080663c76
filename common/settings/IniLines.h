#pragma once
// The lines of one INI file in memory, and the lookups on them. Shared by
// the INI reader, its writer and the file storage; not for other callers.

#include "IniFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

// The read buffer holds 2048 characters including the terminator.
constexpr int kMaxIniValueChars = 2047;

// One line of an INI file: its bytes exactly as read (terminator included)
// and what it means. The kind is told from the bytes alone; name and value
// are decoded the first time a lookup needs them, so a large file costs one
// pass over its bytes and only the lines that are looked at are decoded.
// A line that was read points into the file's buffer and costs no more than
// this small record; a changed or added line, or a decoded one, carries the
// rest in IniLineText.
struct IniLineText {
    QByteArray own; // the bytes of a changed or added line
    bool decoded = false;
    QString name;  // section or key name, blanks removed
    QString value; // key value, blanks and one pair of quotes removed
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
    mutable QHash<qsizetype, Group> groups;        // raw name length (-1: UTF-8) -> headers
    mutable QHash<QString, qsizetype> firstHeader; // name -> position in headers

    qsizetype groupKey(qsizetype line) const;
    void addHeader(qsizetype line) const;
    void index() const;
    // Position in headers of the first section with this case-folded name,
    // or -1.
    qsizetype find(const QString &folded) const;
    void append(IniLine line);
    void insert(qsizetype at, IniLine line);
    void erase(qsizetype at);
};

// Index range of the first section with this name: header is the index of
// the section line itself, end the index of the next section line.
struct SectionSpan {
    qsizetype header = -1;
    qsizetype end = -1;
};

bool IsIniBlankByte(char c);
bool SameIniName(const QString &a, const QString &b);
IniLine::Kind ClassifyIniLine(QByteArrayView raw);
// Splits ini.source into lines. A line ends at LF, CR LF or a CR alone
// (files written on old Macs); the terminator stays with the line. The
// lines refer into ini.source, which must not change afterwards.
void SplitIniLines(IniData &ini);
SectionSpan FindIniSection(const IniData &ini, const QString &section);
// Index of the key line in the section, or -1.
qsizetype FindIniKey(const IniData &ini, const SectionSpan &s, const QString &key);
// A new line holding text (line breaks and NULs written as blanks), ended
// with CR LF.
IniLine MakeIniLine(const QString &text, bool utf8);
// Makes sure the line at index i ends with a line break before something is
// written after it.
void TerminateIniLine(IniData &ini, qsizetype i);
