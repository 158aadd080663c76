#include "Registry.h"

#include "DataFolders.h"
#include "ShellFolders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSaveFile>

#include <cstdio>
#include <optional>

namespace {

// A store larger than this is read only in part, and then is damaged.
constexpr qint64 kMaxStoreBytes = 16 * 1024 * 1024;

const QString kCurrentUser = QStringLiteral("HKEY_CURRENT_USER");

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

const char *const kRootNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_USERS",
                                  "HKEY_CURRENT_CONFIG", "HKEY_CLASSES_ROOT"};

std::function<void(const QString &)> &registryMessageHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

QString registryFile(const QString &root)
{
    return RegistryStoreDir() + u'/' + root + QStringLiteral(".json");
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
    const QJsonDocument doc = QJsonDocument::fromJson(f.read(kMaxStoreBytes), &err);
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
    QFile::setPermissions(StationConfigDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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

RegistryAccess::RegistryAccess(MessageHandler onMessage)
    : m_root(kCurrentUser), m_onMessage(std::move(onMessage))
{}

void RegistryAccess::message(const QString &text) const
{
    if (m_onMessage) {
        m_onMessage(text);
        return;
    }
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

bool RegistryAccess::selectRoot(const QString &rootName)
{
    const bool known = RootKey(rootName);
    m_root = known ? rootName : kCurrentUser;
    return known;
}

QString RegistryAccess::readString(const QString &keyPath, const QString &valueName)
{
    auto st = loadStore(m_root);
    bool created = false;
    std::optional<QString> key;
    if (st)
        key = openOrCreateKey(*st, keyPath, created);
    if (!st || !key || (created && !saveStore(*st))) {
        message(QStringLiteral("Ошибка открытия ключа ресстра!"));
        return QString();
    }
    const QJsonObject values = st->keys.value(*key).toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        if (sameName(it.key(), valueName))
            return it.value().toString();
    return xdgShellFolder(m_root, keyPath, valueName);
}

void RegistryAccess::writeString(const QString &keyPath, const QString &valueName, const QString &value)
{
    auto st = loadStore(m_root);
    bool created = false;
    std::optional<QString> key;
    if (st)
        key = openOrCreateKey(*st, keyPath, created);
    if (!st || !key || key->isEmpty()) {
        message(QStringLiteral("Ошибка записи значения реестра!"));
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
        message(QStringLiteral("Ошибка записи значения реестра!"));
}

bool RegistryAccess::deleteKeyTree(const QString &keyPath)
{
    const auto path = normaliseKeyPath(keyPath);
    if (!path || path->isEmpty())
        return false;
    auto st = loadStore(m_root);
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
        QDir().rmdir(StationConfigDir());
    } else if (existed) {
        saveStore(*st);
    }
    return existed;
}

bool RootKey(const QString &rootName)
{
    for (const char *name : kRootNames)
        if (rootName == QLatin1String(name))
            return true;
    return false;
}

QString RegReadKeyString(const QString &rootName, const QString &keyPath, const QString &valueName)
{
    RegistryAccess reg;
    if (!reg.selectRoot(rootName)) {
        reg.message(QStringLiteral("Ошибка назначения ключа ресстра!"));
        return QString();
    }
    return reg.readString(keyPath, valueName);
}

void RegWriteKeyString(const QString &rootName, const QString &keyPath, const QString &valueName,
                       const QString &value)
{
    RegistryAccess reg;
    if (!reg.selectRoot(rootName)) {
        reg.message(QStringLiteral("Ошибка назначения ключа ресстра!"));
        return;
    }
    reg.writeString(keyPath, valueName, value);
}

bool RegDeleteKeyTree(const QString &rootName, const QString &keyPath)
{
    RegistryAccess reg;
    return reg.selectRoot(rootName) && reg.deleteKeyTree(keyPath);
}

void SetRegistryMessageHandler(std::function<void(const QString &text)> handler)
{
    registryMessageHandler() = std::move(handler);
}

QString RegistryStoreDir()
{
    return StationConfigDir() + QStringLiteral("/registry");
}
