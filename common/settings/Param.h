#pragma once
// Settings store shared by the station and the uninstaller: INI files
// (setting.ini, Variants.ini) with Windows private-profile semantics,
// the file-backed registry stand-in, shell folder paths and the protected
// proxy password. Every free function opens and releases its file; nothing
// is cached between calls. IniDocument serves one operation that needs many
// values of one file: it reads the file once and rewrites it at most once.

#include <QString>
#include <functional>
#include <memory>

// ---- INI files (Windows-1251, CR LF, atomic replace on write) ----
QString IniReadString(const QString &file, const QString &section, const QString &key,
                      const QString &defaultValue);
int IniReadInteger(const QString &file, const QString &section, const QString &key,
                   int defaultValue);
void IniWriteString(const QString &file, const QString &section, const QString &key,
                    const QString &value);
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

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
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
// Windows-1251 with byte 0x98 <-> U+0098, so every byte sequence round-trips.
// Characters outside the code page become "?".
QString Cp1251ToUnicode(const QByteArray &bytes);
QByteArray UnicodeToCp1251(const QString &text);

// ---- Registry stand-in (one file-backed store per root) ----
bool RootKey(const QString &rootName);
QString RegReadKeyString(const QString &rootName, const QString &keyPath, const QString &valueName);
void RegWriteKeyString(const QString &rootName, const QString &keyPath, const QString &valueName,
                       const QString &value);
// Removes a key with all its subkeys and values; true when it existed.
bool RegDeleteKeyTree(const QString &rootName, const QString &keyPath);
// Shows the registry error dialogs; tests replace it to capture the texts.
void SetRegistryMessageHandler(std::function<void(const QString &text)> handler);
// Folder of the per-root store files (the user's configuration folder).
QString RegistryStoreDir();
// The per-user configuration folder the registry store and the password key live in.
QString StationConfigDir();
// A value without the blanks (space, tab, line ends) the INI reader trims.
QString TrimIniBlanks(const QString &s);

// ---- Shell folders (CSIDL numbers) ----
QString GetSpecialFolderPath(int csidl);

// ---- Data folders ----
// ALLUSERSPROFILE when set, else the user's XDG data folder; no trailing "/".
QString DefaultPrDataDir();
// PrDataDir + "/VemloEGEPersonal/"
QString DataDirFor(const QString &prDataDir);

