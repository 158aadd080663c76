#include "WavPlayback.h"

#include "WavFile.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>

namespace {

// How long past the length an output may go on without reporting the end.
constexpr qint64 EndGraceMs = 500;

// The sample bytes of one WAV file, handed to the sink from a set position.
class WavSource : public QIODevice
{
public:
    QFile file;
    qint64 offset = 0;
    qint64 bytes = 0;
    qint64 pos = 0;
    bool drained = false;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return std::max<qint64>(0, bytes - pos) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxlen) override
    {
        const qint64 n = std::min(maxlen, bytes - pos);
        if (n <= 0 || !file.seek(offset + pos)) {
            drained = true;
            return 0;
        }
        const qint64 got = file.read(data, n);
        if (got <= 0) {
            drained = true;
            return 0;
        }
        pos += got;
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }
};

} // namespace

struct WavPlayback::Impl
{
    WavInfo info;
    QAudioFormat format;
    WavSource source;
    QAudioSink *sink = nullptr;
    QObject *owner = nullptr;
    bool open = false;
    bool playing = false;
    bool ended = false;
    qint64 baseMs = 0;  // position where the running sink started
    qint64 stopMs = 0;  // position while not playing

    qint64 bytesToMs(qint64 bytes) const
    {
        return info.blockAlign > 0 && info.sampleRate > 0
            ? bytes / info.blockAlign * 1000 / info.sampleRate : 0;
    }
    qint64 msToBytes(qint64 ms) const
    {
        return qint64(info.sampleRate) * ms / 1000 * info.blockAlign;
    }
    qint64 lengthMs() const { return open ? info.lengthMs() : 0; }

    void dropSink()
    {
        if (!sink)
            return;
        QObject::disconnect(sink, nullptr, owner, nullptr);
        sink->stop();
        sink->deleteLater();
        sink = nullptr;
    }

    qint64 played() const
    {
        return baseMs + (sink ? sink->processedUSecs() / 1000 : 0);
    }
    qint64 livePosition() const
    {
        // What the server has played since the start, never ahead of what
        // was handed to it. The length itself is reached when the output
        // has played out (then it is no longer playing).
        return std::max<qint64>(0, std::min({played(), bytesToMs(source.pos), lengthMs() - 1}));
    }
};

WavPlayback::WavPlayback(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}

WavPlayback::~WavPlayback()
{
    // The sink reads from the source in d: it goes now, before d does.
    if (d->sink) {
        QObject::disconnect(d->sink, nullptr, this, nullptr);
        d->sink->stop();
        delete d->sink;
        d->sink = nullptr;
    }
    close();
}

bool WavPlayback::open(const QString &path, QString *why)
{
    close();
    QString error;
    const auto info = ReadWavInfo(path, &error);
    if (!info) {
        if (why)
            *why = error;
        return false;
    }
    QAudioFormat::SampleFormat sf = QAudioFormat::Unknown;
    switch (info->bitsPerSample) {
    case 8: sf = QAudioFormat::UInt8; break;
    case 16: sf = QAudioFormat::Int16; break;
    case 32: sf = QAudioFormat::Int32; break;
    default: break;
    }
    if (sf == QAudioFormat::Unknown || info->formatTag != 1
        || info->blockAlign != info->channels * info->bitsPerSample / 8) {
        if (why)
            *why = QStringLiteral("unsupported sample format");
        return false;
    }
    d->source.file.setFileName(path);
    if (!d->source.file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = d->source.file.errorString();
        return false;
    }
    d->info = *info;
    d->format.setSampleRate(info->sampleRate);
    d->format.setChannelCount(info->channels);
    d->format.setSampleFormat(sf);
    d->source.offset = info->dataOffset;
    d->source.bytes = info->dataBytes;
    d->source.pos = 0;
    d->source.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    d->open = true;
    d->ended = false;
    d->stopMs = 0;
    return true;
}

void WavPlayback::close()
{
    d->dropSink();
    d->playing = false;
    d->ended = false;
    d->open = false;
    d->stopMs = 0;
    d->source.close();
    d->source.file.close();
}

bool WavPlayback::isOpen() const
{
    return d->open;
}

void WavPlayback::play()
{
    if (!d->open || d->playing)
        return;
    if (d->ended) {
        d->ended = false;
        d->stopMs = 0;
    }
    d->dropSink();
    d->source.pos = std::min(d->msToBytes(d->stopMs), d->source.bytes);
    d->source.drained = false;
    d->baseMs = d->bytesToMs(d->source.pos);
    // Not a child: a sink handed to deleteLater is deleted by the event loop
    // alone, never a second time with this object's children.
    d->sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), d->format);
    d->owner = this;
    connect(d->sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        const bool drained = state == QAudio::IdleState && d->source.drained;
        const bool failed = state == QAudio::StoppedState && d->sink && d->sink->error() != QAudio::NoError;
        if (!drained && !failed)
            return;
        // Played out, or the output gave up: either way this is the end.
        d->playing = false;
        d->ended = true;
        d->stopMs = d->lengthMs();
        d->dropSink();
        emit finished();
    });
    d->playing = true;
    d->sink->start(&d->source);
    if (d->sink && d->sink->error() == QAudio::OpenError) {
        d->playing = false;
        d->ended = true;
        d->stopMs = d->lengthMs();
        d->dropSink();
        emit finished();
    }
}

void WavPlayback::pause()
{
    if (!d->playing)
        return;
    d->stopMs = d->livePosition();
    d->playing = false;
    d->dropSink();
}

void WavPlayback::setPosition(qint64 ms)
{
    pause();
    if (!d->open)
        return;
    d->ended = false;
    d->stopMs = std::clamp<qint64>(ms, 0, d->lengthMs());
}

qint64 WavPlayback::position() const
{
    if (!d->open)
        return 0;
    if (d->playing && d->source.drained && d->played() >= d->lengthMs() + EndGraceMs) {
        // Everything was played, yet the output never said so: the end.
        d->playing = false;
        d->ended = true;
        d->dropSink();
    }
    if (d->ended)
        return d->lengthMs();
    return d->playing ? d->livePosition() : d->stopMs;
}

qint64 WavPlayback::length() const
{
    return d->lengthMs();
}

bool WavPlayback::isPlaying() const
{
    return d->playing;
}

bool WavPlayback::atEnd() const
{
    return d->ended;
}
