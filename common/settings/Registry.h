#pragma once
// The registry stand-in: one file-backed store per root (HKEY_CURRENT_USER,
// ...) under the user's configuration folder. Key paths and value names
// compare without regard to case, like the registry's. Every call opens and
// releases the store file; nothing is cached between calls.

#include <QString>

#include <functional>

// One accessor on the stores: it holds the root its calls work on, as the
// platform's registry object does, and starts on the current user's root.
class RegistryAccess {
public:
    using MessageHandler = std::function<void(const QString &text)>;
    // Error messages go to onMessage; without one, to the handler set by
    // SetRegistryMessageHandler, else to a dialog (or the error output when
    // the program has no windows).
    explicit RegistryAccess(MessageHandler onMessage = {});

    // Selects the root by name; an unknown name selects HKEY_CURRENT_USER
    // and gives false.
    bool selectRoot(const QString &rootName);
    const QString &root() const { return m_root; }

    // The value as text; "" when absent. Opening a key makes it (and its
    // parents) when it is missing, as the platform's accessor does.
    QString readString(const QString &keyPath, const QString &valueName);
    void writeString(const QString &keyPath, const QString &valueName, const QString &value);
    // Removes a key with all its subkeys and values; true when it existed.
    bool deleteKeyTree(const QString &keyPath);

    // Shows an error text where this accessor's messages go.
    void message(const QString &text) const;

private:
    QString m_root;
    MessageHandler m_onMessage;
};

// True when rootName names one of the roots.
bool RootKey(const QString &rootName);
// One call each on a fresh accessor of rootName; an unknown root name is
// reported (read and write) and the call does nothing.
QString RegReadKeyString(const QString &rootName, const QString &keyPath, const QString &valueName);
void RegWriteKeyString(const QString &rootName, const QString &keyPath, const QString &valueName,
                       const QString &value);
bool RegDeleteKeyTree(const QString &rootName, const QString &keyPath);
// Where the messages of accessors without their own handler go, for the
// whole program (a tool without windows, tests capturing the texts).
void SetRegistryMessageHandler(std::function<void(const QString &text)> handler);
// Folder of the per-root store files.
QString RegistryStoreDir();
