// Pack files: a ZIP archive (libzip) holding the variant file as its one
// Deflate entry. Reading takes the one expected entry into memory; writing
// compresses with libdeflate and lets libzip write the archive around it.

#include "VariantFormat.h"
#include "VariantInternal.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace variantformat {

namespace {

struct ZipCloser {
    zip_t *za = nullptr;
    ~ZipCloser()
    {
        if (za)
            zip_discard(za);
    }
};

struct ZipFileCloser {
    zip_file_t *zf = nullptr;
    ~ZipFileCloser()
    {
        if (zf)
            zip_fclose(zf);
    }
};

// File name part of a path; both separators count.
QString baseName(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

} // namespace

// "<first character of the pack name>.vrf"; empty when the name is empty.
QString packEntryName(const QString &packFile)
{
    const QString name = baseName(packFile);
    if (name.isEmpty())
        return {};
    const qsizetype len = (name.size() > 1 && name[0].isHighSurrogate()) ? 2 : 1;
    return name.left(len) + QStringLiteral(".vrf");
}

namespace {

// Entries whose compressed bytes take at most this much are read whole and
// inflated in one call; larger ones are streamed, so that the compressed copy
// never costs much memory.
constexpr zip_uint64_t kWholeReadLimit = 8 * 1024 * 1024;

[[noreturn]] void damagedEntry(const QString &entry, const QString &packFile, const QString &why)
{
    fail(Kind::PackUnreadable,
         QStringLiteral("the entry \"%1\" of %2 is damaged: %3").arg(entry, packFile, why),
         QStringLiteral("архив %1 повреждён").arg(packFile));
}

// A deflated or stored entry of a usual size: its bytes as they lie in the
// archive, inflated with libdeflate in one call into a buffer of the stated
// size and checked against the stated CRC. About half the time libzip's
// layered reading (window, inflate, CRC, in small steps) takes.
QByteArray readWholeEntry(zip_t *za, zip_uint64_t index, const zip_stat_t &st, const QString &entry,
                          const QString &packFile)
{
    const bool stored = st.comp_method == ZIP_CM_STORE;
    if (stored && st.comp_size != st.size)
        damagedEntry(entry, packFile, QStringLiteral("its stored length differs from its stated size"));
    ZipFileCloser file;
    file.zf = zip_fopen_index(za, index, ZIP_FL_COMPRESSED);
    if (!file.zf)
        fail(Kind::PackUnreadable,
             QStringLiteral("cannot open the entry \"%1\" of %2: %3")
                 .arg(entry, packFile, QString::fromLocal8Bit(zip_strerror(za))),
             QStringLiteral("архив %1 повреждён").arg(packFile));
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    QByteArray packed;
    if (!stored)
        packed = QByteArray(qsizetype(st.comp_size), Qt::Uninitialized);
    char *const raw = stored ? data.data() : packed.data();
    const zip_int64_t n = st.comp_size > 0 ? zip_fread(file.zf, raw, st.comp_size) : 0;
    if (n < 0)
        damagedEntry(entry, packFile, QString::fromLocal8Bit(zip_file_strerror(file.zf)));
    if (zip_uint64_t(n) != st.comp_size)
        damagedEntry(entry, packFile, QStringLiteral("it ends early"));
    if (!stored) {
        const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor *)> inflater(
            libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        if (!inflater)
            throw std::bad_alloc();
        // without an output count, anything but exactly the stated size fails
        if (libdeflate_deflate_decompress(inflater.get(), packed.constData(), size_t(packed.size()),
                                          data.data(), size_t(data.size()), nullptr)
            != LIBDEFLATE_SUCCESS)
            damagedEntry(entry, packFile,
                         QStringLiteral("its compressed data are broken or do not give its stated size"));
    }
    packed = QByteArray(); // the compressed copy goes before the parsing starts
    if (libdeflate_crc32(0, data.constData(), size_t(data.size())) != st.crc)
        damagedEntry(entry, packFile, QStringLiteral("CRC error"));
    return data;
}

// Opens the pack and returns the bytes of the one expected entry; nothing
// else of the archive is looked at. Limits the size.
QByteArray readEntry(const QString &packFile, const QString &entry)
{
    if (!QFileInfo(packFile).isFile())
        fail(Kind::PackMissing, QStringLiteral("the pack file %1 does not exist").arg(packFile),
             QStringLiteral("нет файла варианта %1").arg(packFile));
    int err = 0;
    ZipCloser archive;
    archive.za = zip_open(QFile::encodeName(packFile).constData(), ZIP_RDONLY, &err);
    if (!archive.za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        fail(Kind::PackUnreadable,
             QStringLiteral("the pack file %1 is not a readable ZIP archive (%2)").arg(packFile, why),
             QStringLiteral("файл %1 повреждён или не является архивом").arg(packFile));
    }
    const QByteArray wanted = entry.toUtf8();
    zip_int64_t index = zip_name_locate(archive.za, wanted.constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        index = zip_name_locate(archive.za, wanted.constData(), ZIP_FL_ENC_GUESS | ZIP_FL_NOCASE);
    if (index < 0)
        fail(Kind::EntryMissing,
             QStringLiteral("the pack file %1 holds no entry \"%2\"").arg(packFile, entry),
             QStringLiteral("в архиве %1 нет файла %2").arg(packFile, entry));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.za, zip_uint64_t(index), 0, &st) != 0)
        fail(Kind::PackUnreadable, QStringLiteral("cannot read the entry \"%1\" of %2").arg(entry, packFile),
             QStringLiteral("архив %1 повреждён").arg(packFile));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        fail(Kind::PackUnreadable, QStringLiteral("the entry \"%1\" of %2 is encrypted").arg(entry, packFile),
             QStringLiteral("архив %1 зашифрован").arg(packFile));
    const auto tooLarge = [&] {
        fail(Kind::TooLarge,
             QStringLiteral("the entry \"%1\" of %2 is larger than %3 bytes")
                 .arg(entry, packFile)
                 .arg(kMaxVariantFileSize),
             QStringLiteral("файл варианта в архиве %1 слишком велик").arg(packFile));
    };
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(kMaxVariantFileSize))
        tooLarge();
    constexpr zip_uint64_t kWholeNeeds =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    if ((st.valid & kWholeNeeds) == kWholeNeeds && st.comp_size <= kWholeReadLimit
        && (st.comp_method == ZIP_CM_DEFLATE || st.comp_method == ZIP_CM_STORE))
        return readWholeEntry(archive.za, zip_uint64_t(index), st, entry, packFile);
    // other methods and large entries: libzip's stream, which checks the CRC
    ZipFileCloser file;
    file.zf = zip_fopen_index(archive.za, zip_uint64_t(index), 0);
    if (!file.zf)
        fail(Kind::PackUnreadable,
             QStringLiteral("cannot open the entry \"%1\" of %2: %3")
                 .arg(entry, packFile, QString::fromLocal8Bit(zip_strerror(archive.za))),
             QStringLiteral("архив %1 повреждён").arg(packFile));
    // read in place, in a buffer of the size the archive states (checked
    // above), so that the bytes are never copied nor the buffer grown
    QByteArray data;
    qsizetype room = (st.valid & ZIP_STAT_SIZE) ? qsizetype(st.size) + 1 : 64 * 1024;
    data.resize(room);
    qint64 total = 0;
    for (;;) {
        if (total == data.size()) {
            if (total >= kMaxVariantFileSize + 1)
                tooLarge();
            data.resize(qMin<qint64>(total * 2, kMaxVariantFileSize + 1));
        }
        const zip_int64_t n = zip_fread(file.zf, data.data() + total, zip_uint64_t(data.size() - total));
        if (n < 0)
            damagedEntry(entry, packFile, QString::fromLocal8Bit(zip_file_strerror(file.zf)));
        if (n == 0)
            break;
        total += n;
        if (total > kMaxVariantFileSize)
            tooLarge();
    }
    data.truncate(total);
    return data;
}

// An entry compressed ahead of time: libzip takes a source that states its
// data as Deflate, with sizes and CRC, as it is, and only writes the archive
// around it. The compression is libdeflate's at level 1: the same Deflate
// format every reader takes, in less than half zlib's time at its fastest
// level, and a little smaller.
struct Deflated {
    QByteArray data;       // raw Deflate stream
    zip_uint64_t size = 0; // bytes before compression
    zip_uint32_t crc = 0;
    zip_uint64_t pos = 0;
    zip_error_t error;
};

zip_int64_t deflatedSource(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *d = static_cast<Deflated *>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        d->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min<zip_uint64_t>(len, zip_uint64_t(d->data.size()) - d->pos);
        std::memcpy(data, d->data.constData() + d->pos, size_t(n));
        d->pos += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t))
            break;
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        st->size = d->size;
        st->comp_size = zip_uint64_t(d->data.size());
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = d->crc;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&d->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&d->error);
        delete d;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        break;
    }
    zip_error_set(&d->error, ZIP_ER_OPNOTSUPP, 0);
    return -1;
}

void checkPackSize(qint64 size, const QString &what)
{
    if (size > kMaxVariantFileSize)
        fail(Kind::TooLarge,
             QStringLiteral("the variant file %1 is larger than %2 bytes").arg(what).arg(kMaxVariantFileSize),
             QStringLiteral("файл %1 слишком велик").arg(what));
}

[[noreturn]] void packWriteFail(const QString &packFile, zip_t *za)
{
    const QString why = za ? QString::fromLocal8Bit(zip_strerror(za)) : QStringLiteral("out of memory");
    fail(Kind::Io, QStringLiteral("cannot write the pack file %1: %2").arg(packFile, why),
         QStringLiteral("не удалось записать файл %1").arg(packFile));
}

// Adds the entry to the open archive and writes the archive (zip_close);
// `what` names the archive in a failure.
void addEntryAndClose(ZipCloser &archive, DeflatedEntry entry, const QString &entryName, const QString &what)
{
    auto deflated = std::make_unique<Deflated>();
    zip_error_init(&deflated->error);
    deflated->data = std::move(entry.data);
    deflated->size = zip_uint64_t(entry.size);
    deflated->crc = zip_uint32_t(entry.crc);
    zip_source_t *src = zip_source_function(archive.za, deflatedSource, deflated.get());
    if (!src) {
        zip_error_fini(&deflated->error);
        packWriteFail(what, archive.za);
    }
    deflated.release(); // the source owns it now
    const QByteArray name = entryName.toUtf8();
    if (zip_file_add(archive.za, name.constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(src);
        packWriteFail(what, archive.za);
    }
    if (zip_close(archive.za) != 0)
        packWriteFail(what, archive.za);
    archive.za = nullptr;
}

} // namespace

} // namespace variantformat

using namespace variantformat;

QByteArray ReadVariantEntry(const QString &packFile)
{
    const QString entry = packEntryName(packFile);
    if (entry.isEmpty())
        fail(Kind::PackMissing, QStringLiteral("no pack file name given"),
             QStringLiteral("не указан файл варианта"));
    return readEntry(packFile, entry);
}

DeflatedEntry DeflateVariantBytes(const QByteArray &variant)
{
    checkPackSize(variant.size(), QStringLiteral("in memory"));
    DeflatedEntry entry;
    // One compressor per worker thread, kept for the thread's next body:
    // made afresh, its tables (about half a megabyte) cost a good part of
    // the time of compressing a variant. The main thread, which lives as
    // long as the program and compresses a body at most now and then (the
    // built-in variant), makes one for the call and lets it go.
    using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)>;
    const QCoreApplication *app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    thread_local const Compressor kept(mainThread ? nullptr : libdeflate_alloc_compressor(1),
                                       libdeflate_free_compressor);
    const Compressor once(mainThread || !kept ? libdeflate_alloc_compressor(1) : nullptr,
                          libdeflate_free_compressor);
    libdeflate_compressor *c = once ? once.get() : kept.get();
    if (!c)
        fail(Kind::Io, QStringLiteral("cannot compress the variant: out of memory"),
             QStringLiteral("недостаточно памяти для сжатия варианта"));
    entry.data.resize(qsizetype(libdeflate_deflate_compress_bound(c, size_t(variant.size()))));
    const size_t n = libdeflate_deflate_compress(c, variant.constData(), size_t(variant.size()),
                                                 entry.data.data(), size_t(entry.data.size()));
    if (n == 0 && !variant.isEmpty())
        fail(Kind::Io, QStringLiteral("cannot compress the variant"),
             QStringLiteral("не удалось сжать вариант"));
    entry.data.truncate(qsizetype(n));
    entry.size = variant.size();
    entry.crc = quint32(libdeflate_crc32(0, variant.constData(), size_t(variant.size())));
    return entry;
}

void WritePackEntry(DeflatedEntry entry, const QString &entryName, const QString &packFile)
{
    checkPackSize(entry.size, entryName);
    int err = 0;
    ZipCloser archive;
    // libzip writes the archive under a temporary name and renames it on
    // close, so an old pack stays intact until the new one is complete.
    archive.za = zip_open(QFile::encodeName(packFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!archive.za)
        packWriteFail(packFile, nullptr);
    addEntryAndClose(archive, std::move(entry), entryName, packFile);
}

QByteArray PackEntryArchive(DeflatedEntry entry, const QString &entryName)
{
    checkPackSize(entry.size, entryName);
    const QString what = QStringLiteral("in memory");
    zip_error_t error;
    zip_error_init(&error);
    // A buffer source that libzip writes the archive into; kept past
    // zip_close to be read back.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!buffer)
        packWriteFail(what, nullptr);
    const auto bufferEnds = qScopeGuard([buffer] { zip_source_free(buffer); });
    zip_source_keep(buffer);
    zip_error_init(&error);
    ZipCloser archive;
    archive.za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive.za) {
        zip_source_free(buffer); // the reference zip_open_from_source did not take
        packWriteFail(what, nullptr);
    }
    addEntryAndClose(archive, std::move(entry), entryName, what);

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(buffer) != 0)
        packWriteFail(what, nullptr);
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_source_read(buffer, bytes.data(), st.size);
    zip_source_close(buffer);
    if (n != zip_int64_t(st.size))
        packWriteFail(what, nullptr);
    return bytes;
}

void PackVariantBytes(const QByteArray &variant, const QString &entryName, const QString &packFile)
{
    checkPackSize(variant.size(), entryName);
    WritePackEntry(DeflateVariantBytes(variant), entryName, packFile);
}

void PackVariantFile(const QString &variantFile, const QString &packFile)
{
    const QFileInfo info(variantFile);
    if (!info.isFile())
        fail(Kind::VariantMissing, QStringLiteral("the variant file %1 does not exist").arg(variantFile),
             QStringLiteral("нет файла %1").arg(variantFile));
    checkPackSize(info.size(), variantFile);
    QFile in(variantFile);
    if (!in.open(QIODevice::ReadOnly))
        fail(Kind::Io, QStringLiteral("cannot read the variant file %1").arg(variantFile),
             QStringLiteral("не удалось прочитать файл %1").arg(variantFile));
    const QByteArray bytes = in.read(kMaxVariantFileSize + 1);
    checkPackSize(bytes.size(), variantFile);
    PackVariantBytes(bytes, info.fileName(), packFile);
}
