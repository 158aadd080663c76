#include "InstanceMarker.h"

#include "DataFolders.h"
#include "Registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

// flock without waiting, tried again when a signal cut it short; 0 or -1
// with errno as flock left it.
int flockNow(int fd, int operation)
{
    int rc;
    do
        rc = ::flock(fd, operation | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc;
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

// The marker is an advisory lock (flock) on the file, not its contents: the
// system drops the lock with the last descriptor of the process, so a
// station that crashed leaves nothing that counts. The file itself stays
// (removing it would race a station opening it at that moment); it is empty
// and lives in the runtime folder. A lock file of the earlier kind (a
// QLockFile, locked the same way) reads the same.
struct StationInstanceMarker::Impl {
    int fd = -1;
    bool held = false;
};

StationInstanceMarker::StationInstanceMarker(const QString &prDataDir) : d(std::make_unique<Impl>())
{
    const QString path = StationMarkerPath(prDataDir);
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    d->fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (d->fd < 0)
        return;
    d->held = flockNow(d->fd, LOCK_EX) == 0;
    if (!d->held) {
        ::close(d->fd);
        d->fd = -1;
    }
}

StationInstanceMarker::~StationInstanceMarker()
{
    if (d->fd >= 0)
        ::close(d->fd); // releases the lock
}

bool StationInstanceMarker::isHeld() const
{
    return d->held;
}

bool IsStationRunningMarker(const QString &prDataDir)
{
    const int fd = ::open(QFile::encodeName(StationMarkerPath(prDataDir)).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false; // no marker file: no station has run on this folder since the last login
    const bool running = flockNow(fd, LOCK_SH) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also drops the probe's own lock
    return running;
}
