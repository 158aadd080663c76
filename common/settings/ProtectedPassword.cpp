#include "ProtectedPassword.h"

#include "DataFolders.h"
#include "IniFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <optional>

namespace {

const QByteArray kProtectedPrefix = QByteArrayLiteral("vemlo-sb1:");

bool sodiumReady()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

QString keyFilePath()
{
    return StationConfigDir() + QStringLiteral("/password.key");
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
    const QString dir = StationConfigDir();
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
    const QString t = TrimIniBlanks(stored);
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
