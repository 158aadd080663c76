#pragma once
// DeflateVariantBytes for a body that arrives in pieces (a download): the
// bytes are cut into pieces of kPieceBytes, and each piece is compressed on
// the given pool as soon as it is complete, while the next ones arrive, so
// that only the last piece is left to compress when the body ends.
//
// Each piece is a Deflate stream of its own (zlib, level 1), ended with a
// sync flush (an empty stored block that leaves it on a byte boundary, not
// final), and the last one with a final block: the pieces joined are one
// Deflate stream that any reader inflates to the whole body. The entry it
// gives WritePackEntry is laid out as DeflateVariantBytes's; the archive
// differs only in its compressed bytes.

#include "VariantFormat.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>

class QThreadPool;

class PackDeflater {
public:
    static constexpr qsizetype kPieceBytes = 16 * 1024;

    // pool: where the pieces are compressed (with this priority among the
    // pool's waiting tasks); nullptr compresses each one on the calling
    // thread as it completes.
    explicit PackDeflater(QThreadPool *pool = nullptr, int priority = 0);
    // Pieces still being compressed finish on their own; their results go.
    ~PackDeflater();
    PackDeflater(const PackDeflater &) = delete;
    PackDeflater &operator=(const PackDeflater &) = delete;

    // The next bytes of the body, from one thread, before finish().
    void append(QByteArrayView bytes);
    // Bytes appended so far.
    qint64 size() const;
    // The body is complete: the rest is compressed, and done runs once every
    // piece is (on the thread that compressed the last one, or on this one
    // when they all are already). Then take() gives the entry. With here,
    // the rest is compressed on this thread, not on the pool: for a caller
    // that has nothing else to do meanwhile, which saves waking a worker.
    void finish(std::function<void()> done, bool here = false);
    // The compressed body, its size and CRC, once done has run. Throws
    // VariantError (TooLarge beyond kMaxVariantFileSize, Io when zlib
    // failed).
    DeflatedEntry take();

private:
    struct State;
    std::shared_ptr<State> d;
};
