#include "PackDeflater.h"

#include <QThreadPool>

#include <libdeflate.h>
#include <zlib.h>

#include <deque>
#include <mutex>

namespace {

// One zlib compressor per thread, reset for every piece: a piece then costs
// no allocation and no clearing of the window.
struct ThreadDeflater {
    z_stream z{};
    bool ready = false;
    ThreadDeflater()
    {
        // raw Deflate (negative window bits: no zlib header), level 1
        ready = deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~ThreadDeflater()
    {
        if (ready)
            deflateEnd(&z);
    }
};

struct Piece {
    QByteArray out;   // its Deflate stream
    quint32 crc = 0;  // CRC-32 of its bytes
    qint64 size = 0;  // its bytes before compression
    bool ok = false;
};

// Compresses one piece: a sync flush after it, or the final block when it
// is the last.
Piece compressPiece(const QByteArray &in, bool last)
{
    thread_local ThreadDeflater t;
    Piece p;
    p.size = in.size();
    p.crc = quint32(libdeflate_crc32(0, in.constData(), size_t(in.size())));
    if (!t.ready || deflateReset(&t.z) != Z_OK)
        return p;
    z_stream &z = t.z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    // the bound plus the flush marker and the final block's few bytes
    p.out.resize(qsizetype(deflateBound(&z, uLong(in.size()))) + 16);
    qsizetype written = 0;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef *>(p.out.data() + written);
        z.avail_out = uInt(p.out.size() - written);
        const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        written = p.out.size() - qsizetype(z.avail_out);
        if (rc == Z_STREAM_ERROR)
            return p;
        const bool complete = last ? rc == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0;
        if (complete)
            break;
        p.out.resize(p.out.size() * 2); // never with the bound above; kept for safety
    }
    p.out.truncate(written);
    p.ok = true;
    return p;
}

} // namespace

struct PackDeflater::State {
    QThreadPool *pool = nullptr;
    int priority = 0;
    QByteArray fill;       // the piece being filled (appending thread only)
    qint64 total = 0;      // bytes appended (appending thread only)
    bool tooLarge = false; // (appending thread only, until finish)

    std::mutex mutex;      // guards what follows
    std::deque<Piece> pieces;
    int pending = 0;       // pieces handed out and not yet compressed
    bool finished = false;
    std::function<void()> done;

    // Hands out the piece in fill (the last one when last is set).
    static void cut(const std::shared_ptr<State> &s, bool last, std::function<void()> doneWhenLast = {},
                    bool here = false)
    {
        QByteArray in = std::move(s->fill);
        s->fill = QByteArray();
        qsizetype index;
        {
            std::lock_guard lock(s->mutex);
            index = qsizetype(s->pieces.size());
            s->pieces.emplace_back();
            ++s->pending;
            if (last) {
                s->finished = true;
                s->done = std::move(doneWhenLast);
            }
        }
        auto work = [s, in = std::move(in), index, last] {
            Piece p = compressPiece(in, last);
            std::function<void()> done;
            {
                std::lock_guard lock(s->mutex);
                s->pieces[size_t(index)] = std::move(p);
                if (--s->pending == 0 && s->finished)
                    done = std::move(s->done);
            }
            if (done)
                done();
        };
        if (s->pool && !here)
            s->pool->start(std::move(work), s->priority);
        else
            work();
    }
};

PackDeflater::PackDeflater(QThreadPool *pool, int priority) : d(std::make_shared<State>())
{
    d->pool = pool;
    d->priority = priority;
}

PackDeflater::~PackDeflater() = default;

void PackDeflater::append(QByteArrayView bytes)
{
    if (d->tooLarge)
        return;
    d->total += bytes.size();
    if (d->total > kMaxVariantFileSize) {
        d->tooLarge = true;
        d->fill = QByteArray();
        return;
    }
    while (!bytes.isEmpty()) {
        if (d->fill.isEmpty())
            d->fill.reserve(kPieceBytes);
        const qsizetype n = qMin(bytes.size(), kPieceBytes - d->fill.size());
        d->fill.append(bytes.first(n));
        bytes = bytes.sliced(n);
        if (d->fill.size() == kPieceBytes)
            State::cut(d, false);
    }
}

qint64 PackDeflater::size() const
{
    return d->total;
}

void PackDeflater::finish(std::function<void()> done, bool here)
{
    // Always one final piece, empty when the body ends on a piece boundary:
    // it carries the final block.
    State::cut(d, true, std::move(done), here);
}

DeflatedEntry PackDeflater::take()
{
    if (d->tooLarge)
        throw VariantError(VariantError::Kind::TooLarge,
                           QStringLiteral("the variant file in memory is larger than %1 bytes")
                               .arg(kMaxVariantFileSize),
                           QStringLiteral("файл в памяти слишком велик"));
    std::lock_guard lock(d->mutex);
    DeflatedEntry entry;
    qsizetype bytes = 0;
    for (const Piece &p : d->pieces) {
        if (!p.ok)
            throw VariantError(VariantError::Kind::Io, QStringLiteral("cannot compress the variant"),
                               QStringLiteral("не удалось сжать вариант"));
        bytes += p.out.size();
    }
    entry.data.reserve(bytes);
    uLong crc = 0;
    for (const Piece &p : d->pieces) {
        entry.data.append(p.out);
        crc = crc32_combine(crc, p.crc, z_off_t(p.size));
    }
    entry.crc = quint32(crc);
    entry.size = d->total;
    d->pieces.clear();
    return entry;
}
