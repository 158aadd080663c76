#include "InstanceMarker.h"

#include "Param.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace {

QString markerFolder()
{
    // XDG_RUNTIME_DIR is per user and cleared at logout; without it the
    // user's configuration folder serves.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/VemloEGEPersonal");
    return RegistryStoreDir() + QStringLiteral("/../run");
}

} // namespace

QString StationMarkerPath(const QString &prDataDir)
{
    QString dir = prDataDir.isEmpty() ? DefaultPrDataDir() : prDataDir;
    dir = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    const QByteArray hash =
        QCryptographicHash::hash(dir.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QDir::cleanPath(markerFolder()) + QStringLiteral("/station-") + QString::fromLatin1(hash)
           + QStringLiteral(".lock");
}

struct StationInstanceMarker::Impl {
    std::unique_ptr<QLockFile> lock;
    bool held = false;
};

StationInstanceMarker::StationInstanceMarker(const QString &prDataDir) : d(std::make_unique<Impl>())
{
    const QString path = StationMarkerPath(prDataDir);
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    d->lock = std::make_unique<QLockFile>(path);
    d->lock->setStaleLockTime(0); // only a dead owner makes it stale
    d->held = d->lock->tryLock(0);
}

StationInstanceMarker::~StationInstanceMarker()
{
    if (d->held)
        d->lock->unlock();
}

bool StationInstanceMarker::isHeld() const
{
    return d->held;
}

bool IsStationRunningMarker(const QString &prDataDir)
{
    const QString path = StationMarkerPath(prDataDir);
    if (!QFileInfo::exists(path))
        return false;
    QLockFile probe(path);
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}
