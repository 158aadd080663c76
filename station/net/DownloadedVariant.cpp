#include "DownloadedVariant.h"

#include "VariantFormat.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The structure of a downloaded body, pictures kept as bytes. Throws
// VariantError.
VariantContent readDownloadedStructure(const QByteArray &body)
{
    ParseOptions structure;
    structure.loadImages = false;
    return ParseVariant(body, structure);
}

// Picture k must load as a JPEG image, as the exam start requires. The
// decoder runs through the whole picture at one eighth of its size (the
// scaling is done inside the JPEG decoder, so every coded block is still
// read): the same images load or fail as at full size, in a fraction of the
// time; a size the full load would refuse is refused. Throws VariantError.
void checkDownloadedPicture(const QByteArray &bytes, int k)
{
    if (bytes.isEmpty())
        return;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPEG");
    const QSize size = reader.size();
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    const bool sizeOk = size.isValid() && !size.isEmpty()
                        && (limitBytes <= 0 || qint64(size.width()) * size.height() * 4 <= limitBytes);
    bool ok = sizeOk;
    if (ok) {
        reader.setScaledSize(QSize(qMax(1, (size.width() + 7) / 8), qMax(1, (size.height() + 7) / 8)));
        ok = !reader.read().isNull();
    }
    if (!ok)
        throw VariantError(VariantError::Kind::BadPicture,
                           QStringLiteral("picture %1 is not a JPEG image").arg(k),
                           QStringLiteral("изображение %1 не является рисунком JPEG").arg(k));
}

// The group "users", looked up once (the lookup reads the group database
// and is not safe on two threads at once); nullopt without one.
std::optional<gid_t> usersGroup()
{
    static const std::optional<gid_t> gid = []() -> std::optional<gid_t> {
        if (const group *users = getgrnam("users"))
            return users->gr_gid;
        return std::nullopt;
    }();
    return gid;
}

// A pack file's access: read and write for its owner and the local users
// group ("users" where it exists), read for everyone.
constexpr mode_t kPackFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH;

QString failureText(const VariantError &e)
{
    return e.message().isEmpty() ? QStringLiteral("not a variant") : e.message();
}

// Writes the compressed body as a pack file at `path`, syncs it and gives it
// the pack file's access: a file that nothing reads until it is renamed
// into place (a cut leaves it unfinished, and the next download writes it
// anew). It is renamed into place once written, so its bytes are on disk
// before the pack file's name ever points at them, and the list that names
// the pack is committed after that rename. The archive is made in memory and
// written with one call.
StoreOutcome writePackFile(DeflatedEntry deflated, int k, const QString &path)
{
    QByteArray archive;
    try {
        archive = PackEntryArchive(std::move(deflated), QString::number(k) + QStringLiteral(".vrf"));
    } catch (const VariantError &e) {
        return {StoreOutcome::Io, e.message()};
    }
    const QByteArray name = QFile::encodeName(path);
    // A part left by an earlier cut goes first; the new one is this call's
    // own file, never a link put in its place.
    ::unlink(name.constData());
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPackFileMode);
    bool ok = fd >= 0;
    for (qsizetype done = 0; ok && done < archive.size();) {
        const ssize_t n = ::write(fd, archive.constData() + done, size_t(archive.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    if (ok) {
        if (const auto gid = usersGroup())
            if (::fchown(fd, static_cast<uid_t>(-1), *gid) != 0)
                qDebug("pack file keeps its group: %s", std::strerror(errno));
        // the mode asked for at creation is cut by the umask
        ok = ::fchmod(fd, kPackFileMode) == 0 && ::fdatasync(fd) == 0;
    }
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (!ok) {
        ::unlink(name.constData());
        return {StoreOutcome::Io, QStringLiteral("cannot write %1").arg(path)};
    }
    return {};
}

// The part, written and synced, becomes the pack file; a part that cannot
// goes.
StoreOutcome putInPlace(const QString &part, const QString &vrfp)
{
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(vrfp).constData()) == 0)
        return {};
    QFile::remove(part);
    return {StoreOutcome::Io, QStringLiteral("cannot write %1").arg(vrfp)};
}

} // namespace

void CheckDownloadedVariant(const QByteArray &body)
{
    const VariantContent content = readDownloadedStructure(body);
    for (int k = 1; k <= kVariantPictureCount; ++k)
        checkDownloadedPicture(content.pictureData(k), k);
}

StoreOutcome StoreDownloadedVariant(const QByteArray &body, int k, const QString &vrfp, const QString &url)
{
    // The checks of the exam start, pictures included, before anything is
    // stored: a body cut short, an error page or anything else that is not
    // a variant never becomes a pack file.
    try {
        CheckDownloadedVariant(body);
    } catch (const VariantError &e) {
        qWarning("%s: not a readable variant, dropped: %s", qPrintable(url), qPrintable(e.message()));
        return {StoreOutcome::BadBody, failureText(e)};
    }
    DeflatedEntry deflated;
    try {
        deflated = DeflateVariantBytes(body);
    } catch (const VariantError &e) {
        return {StoreOutcome::Io, e.message()};
    }
    const QString part = vrfp + QStringLiteral(".part");
    const StoreOutcome o = writePackFile(std::move(deflated), k, part);
    return o.kind == StoreOutcome::Stored ? putInPlace(part, vrfp) : o;
}
