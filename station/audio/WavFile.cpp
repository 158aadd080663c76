#include "WavFile.h"

#include "AudioErrors.h"
#include "CaptureStream.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void put16(unsigned char *p, quint16 v)
{
    p[0] = quint8(v);
    p[1] = quint8(v >> 8);
}
void put32(unsigned char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = quint8(v >> (8 * i));
}

constexpr int HeaderBytes = 44;
constexpr qint64 MaxDataBytes = 0xFFFFFFFFLL - HeaderBytes;

// Writes all bytes; *done tells how many landed, also on failure.
bool writeAll(int fd, const void *data, qint64 bytes, qint64 *done)
{
    const char *p = static_cast<const char *>(data);
    *done = 0;
    while (bytes > 0) {
        const ssize_t n = ::write(fd, p, size_t(bytes));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        bytes -= n;
        *done += n;
    }
    return true;
}

} // namespace

struct WavWriter::Impl
{
    int fd = -1;
    QString path;
    int rate = 0;
    int channels = 1;
    int bits = 16;
    qint64 dataBytes = 0;
    int error = 0;

    bool fail()
    {
        error = errno ? errno : EIO;
        return false;
    }

    bool writeHeader()
    {
        unsigned char h[HeaderBytes];
        const int blockAlign = channels * bits / 8;
        std::memcpy(h, "RIFF", 4);
        put32(h + 4, quint32(36 + dataBytes));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(h + 16, 16);
        put16(h + 20, 1);
        put16(h + 22, quint16(channels));
        put32(h + 24, quint32(rate));
        put32(h + 28, quint32(rate * blockAlign));
        put16(h + 32, quint16(blockAlign));
        put16(h + 34, quint16(bits));
        std::memcpy(h + 36, "data", 4);
        put32(h + 40, quint32(dataBytes));
        qint64 done = 0;
        while (done < HeaderBytes) {
            const ssize_t n = ::pwrite(fd, h + done, size_t(HeaderBytes - done), off_t(done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return fail();
            }
            done += n;
        }
        return true;
    }
};

WavWriter::WavWriter() : d(std::make_unique<Impl>()) {}

WavWriter::~WavWriter()
{
    close();
}

bool WavWriter::open(const QString &path, int sampleRate, int channels, int bitsPerSample,
                     QString *error)
{
    close();
    d->path = path;
    d->rate = sampleRate;
    d->channels = channels;
    d->bits = bitsPerSample;
    d->dataBytes = 0;
    d->error = 0;
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    d->fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (d->fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!d->writeHeader()) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(d->fd);
        d->fd = -1;
        return false;
    }
    return true;
}

bool WavWriter::isOpen() const
{
    return d->fd >= 0;
}

QString WavWriter::fileName() const
{
    return d->path;
}

bool WavWriter::write(const void *data, qint64 bytes)
{
    if (d->fd < 0 || bytes <= 0)
        return d->fd >= 0;
    bytes = std::min(bytes, MaxDataBytes - d->dataBytes);
    if (::lseek(d->fd, off_t(HeaderBytes + d->dataBytes), SEEK_SET) < 0)
        return d->fail();
    qint64 done = 0;
    if (!writeAll(d->fd, data, bytes, &done)) {
        d->fail();
        // Keep the whole frames that landed and nothing after them.
        const int blockAlign = std::max(1, d->channels * d->bits / 8);
        d->dataBytes += done - done % blockAlign;
        if (::ftruncate(d->fd, off_t(HeaderBytes + d->dataBytes)) != 0) {
            // nothing more to do; the header below still names what is valid
        }
        return false;
    }
    d->dataBytes += bytes;
    return true;
}

int WavWriter::lastError() const
{
    return d->error;
}

bool WavWriter::stillInPlace()
{
    if (d->fd < 0)
        return false;
    struct stat byName {}, byHandle {};
    if (::fstat(d->fd, &byHandle) != 0)
        return d->fail();
    if (::stat(QFile::encodeName(d->path).constData(), &byName) != 0
        || byName.st_ino != byHandle.st_ino || byName.st_dev != byHandle.st_dev) {
        d->error = ENOENT;
        return false;
    }
    return true;
}

bool WavWriter::updateHeader()
{
    return d->fd >= 0 && d->writeHeader();
}

bool WavWriter::sync()
{
    return d->fd >= 0 && (::fdatasync(d->fd) == 0 || d->fail());
}

bool WavWriter::close()
{
    if (d->fd < 0)
        return true;
    bool ok = d->writeHeader();
    ok = (::fsync(d->fd) == 0 || d->fail()) && ok;
    ok = (::close(d->fd) == 0 || d->fail()) && ok;
    d->fd = -1;
    return ok;
}

qint64 WavWriter::dataBytes() const
{
    return d->dataBytes;
}

int WavWriter::sampleRate() const
{
    return d->rate;
}

bool CreateNewWaveFile(const QString &path)
{
    WavWriter w;
    if (!w.open(path, CaptureStream::SampleRate, CaptureStream::Channels,
                CaptureStream::BitsPerSample))
        return false;
    // About a millisecond of silence, as a fresh recording would hold.
    const std::vector<qint16> silence(size_t(CaptureStream::SampleRate / 1000), 0);
    const bool wrote = w.write(silence.data(), qint64(silence.size() * sizeof(qint16)));
    return w.close() && wrote;
}

// ---- wave length ----

namespace {
quint16 FDeviceID = 0;
quint16 lastId = 0;
std::optional<WavInfo> openInfo;
bool millisecondFormat = false;
} // namespace

quint16 MciDeviceId()
{
    return FDeviceID;
}

void OpenMedia(const QString &fileName)
{
    auto info = ReadWavInfo(fileName);
    if (!info)
        throw EMyMCIException(QStringLiteral("Open Failed"));
    openInfo = info;
    millisecondFormat = false;
    lastId = quint16(lastId % 0xFFFF + 1);
    FDeviceID = lastId;
}

void SetMediaTimeFormat()
{
    if (FDeviceID == 0)
        return;
    if (!openInfo)
        throw EMyMCIException(QStringLiteral("Status Failed"));
    millisecondFormat = true;
}

qint64 GetMediaStatus(unsigned statusItem)
{
    if (FDeviceID == 0)
        return 0;
    if (!openInfo || statusItem != MCI_STATUS_LENGTH)
        throw EMyMCIException(QStringLiteral("Status Failed"));
    // Without the millisecond format the device counts in bytes.
    return millisecondFormat ? openInfo->lengthMs() : openInfo->dataBytes;
}

void CloseMedia()
{
    if (FDeviceID == 0)
        return;
    openInfo.reset();
    FDeviceID = 0;
}

qint64 GetWaveLength(const QString &fileName)
{
    OpenMedia(fileName);
    SetMediaTimeFormat();
    const qint64 length = GetMediaStatus(MCI_STATUS_LENGTH);
    CloseMedia();
    return length;
}
