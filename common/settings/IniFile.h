#pragma once
// INI files (setting.ini, Variants.ini) with Windows private-profile
// semantics: Windows-1251 text, CR LF line ends, atomic replace on write.
// Every free function opens and releases its file; nothing is cached between
// calls. IniDocument serves one operation that needs many values of one
// file: it reads the file once and rewrites it at most once.

#include <QString>

#include <functional>
#include <memory>

QString IniReadString(const QString &file, const QString &section, const QString &key,
                      const QString &defaultValue);
int IniReadInteger(const QString &file, const QString &section, const QString &key, int defaultValue);
void IniWriteString(const QString &file, const QString &section, const QString &key, const QString &value);
void IniDeleteKey(const QString &file, const QString &section, const QString &key);

// Lines end at CR LF, LF or a lone CR; a UTF-8 byte-order mark at the start
// is skipped and the file is then read and written as UTF-8 (the mark stays).
struct IniData;
class IniDocument {
public:
    // Reads the file once. A missing file is empty; a file that exists but
    // cannot be read as settings gives defaults and refuses every write.
    explicit IniDocument(const QString &file);
    ~IniDocument();
    IniDocument(const IniDocument &) = delete;
    IniDocument &operator=(const IniDocument &) = delete;

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // In memory until commit(); same placement rules as IniWriteString.
    // Writing a value equal to the stored one changes nothing.
    void writeString(const QString &section, const QString &key, const QString &value);
    void deleteKey(const QString &section, const QString &key);
    // One empty line at the end of the file (a last line without a line
    // break is only ended).
    void appendEmptyLine();

    bool modified() const { return m_modified; }
    // One atomic rewrite (temporary file, synced, renamed over the old one)
    // when something changed; nothing at all otherwise. False when the
    // rewrite failed; the old file is then untouched.
    bool commit();
    // The same, with beforeRename called once the temporary file is written
    // and synced, just before it replaces the old file (also when nothing
    // changed, and then nothing is written): the caller can finish work that
    // must be durable before the new file appears while this file's sync
    // runs. When it returns false the old file stays and commit is false.
    bool commit(const std::function<bool()> &beforeRename);
    bool encodedAsUtf8() const;

private:
    QString m_file;
    std::unique_ptr<IniData> d;
    bool m_writable = true;
    bool m_modified = false;
};
// Integer text as IniReadInteger accepts it: decimal, or hexadecimal with
// 0x or $, optional sign; false for anything else.
bool ParseIniInteger(const QString &text, int &value);
// A value without the blanks (space, tab, line ends) the INI reader trims.
QString TrimIniBlanks(const QString &s);
