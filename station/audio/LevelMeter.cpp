#include "LevelMeter.h"

#include "AudioErrors.h"
#include "CaptureStream.h"
#include "MessageSink.h"
#include "SoundSystem.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <mutex>

struct LevelMeter::Impl
{
    int consumerId = 0;
    // The one meter buffer: filled on the capture thread while it is "with
    // the device", handed to the main thread when full, handed back by
    // OnWaveIn unless FCanStop is set.
    std::mutex mutex;
    QByteArray buffer;
    qsizetype filled = 0;
    bool withDevice = false;
    int phase = 0; // rate conversion accumulator
    std::function<int()> currentPage;
    QPointer<QWidget> gaugeRoot;
};

LevelMeter::LevelMeter(SoundSystem &sound, bool &errorSetSound, QObject *parent)
    : QObject(parent), d(new Impl), m_sound(sound), m_errorSetSound(errorSetSound)
{
    d->buffer = QByteArray(BufferSize, char(0));
}

LevelMeter::~LevelMeter()
{
    StopMicLevel();
    delete d;
}

void LevelMeter::setGaugeTarget(std::function<int()> currentPage, QWidget *root)
{
    d->currentPage = std::move(currentPage);
    d->gaugeRoot = root;
}

bool LevelMeter::isRunning() const
{
    return MixerOpened && d->consumerId != 0;
}

int LevelMeter::LevelFromBuffer(const quint8 *data, qsizetype bytesRecorded)
{
    if (!data || bytesRecorded <= 1)
        return 0;
    int peak = 0;
    for (qsizetype i = 0; i < bytesRecorded; ++i) {
        const int v = std::abs(int(data[i]) - 128);
        if (v > peak)
            peak = v;
    }
    return int(std::nearbyint(peak * 100 / 128.0));
}

QString LevelMeter::GaugeForPage(int pageIndex)
{
    switch (pageIndex) {
    case 12: return QStringLiteral("Gauge3");
    case 14: return QStringLiteral("Gauge7");
    case 16: return QStringLiteral("Gauge9");
    case 18: return QStringLiteral("Gauge15");
    case 21: return QStringLiteral("Gauge12");
    default: return QStringLiteral("Gauge1");
    }
}

void LevelMeter::VisualSoundMicLevel()
{
    if (d->consumerId != 0)
        return; // started once per run
    MixerOpened = true;
    FCanStop = false;

    auto failExit = [this] {
        MixerOpened = false;
        m_errorSetSound = true;
    };

    if (!m_sound.available() || m_sound.devices(SoundDir::Capture).isEmpty()) {
        failExit();
        throw EAudioError(QStringLiteral("Не найдено устройств ввода"));
    }

    CaptureStream &stream = CaptureStream::instance();
    if (!stream.start())
        return failExit();

    {
        std::lock_guard lock(d->mutex);
        d->filled = 0;
        d->phase = 0;
        d->withDevice = true;
    }
    QPointer<LevelMeter> self(this);
    Impl *impl = d;
    d->consumerId = stream.addConsumer([this, self, impl](qint64, const qint16 *data, qsizetype frames) {
        std::unique_lock lock(impl->mutex);
        if (!impl->withDevice)
            return; // the buffer is with the main thread: this sound is not measured
        char *out = impl->buffer.data();
        for (qsizetype i = 0; i < frames; ++i) {
            impl->phase += MeterRate;
            if (impl->phase < CaptureStream::SampleRate)
                continue;
            impl->phase -= CaptureStream::SampleRate;
            out[impl->filled++] = char(quint8((int(data[i]) + 32768) >> 8));
            if (impl->filled == BufferSize) {
                impl->withDevice = false;
                const QByteArray full(out, BufferSize);
                impl->filled = 0;
                lock.unlock();
                QMetaObject::invokeMethod(
                    this, [self, full] { if (self) self->OnWaveIn(full); }, Qt::QueuedConnection);
                return;
            }
        }
    });

    // Mixer probe: the default output must have a volume control.
    if (!m_sound.volume(SoundDir::Playback).has_value())
        m_errorSetSound = true;
}

void LevelMeter::OnWaveIn(const QByteArray &buffer)
{
    m_level = LevelFromBuffer(reinterpret_cast<const quint8 *>(buffer.constData()), buffer.size());
    if (d->currentPage && d->gaugeRoot) {
        const QString name = GaugeForPage(d->currentPage());
        if (auto *gauge = d->gaugeRoot->findChild<QProgressBar *>(name))
            gauge->setValue(m_level);
    }
    emit levelChanged(m_level);

    if (FCanStop)
        return;
    if (d->consumerId == 0 || !CaptureStream::instance().isRunning()) {
        // The buffer cannot go back: the meter stops here.
        if (d->consumerId != 0) {
            CaptureStream::instance().removeConsumer(d->consumerId);
            d->consumerId = 0;
        }
        ShowAudioMessage(QMessageBox::Critical, QString(),
                         QStringLiteral("Ошибка работы с буфером данных"));
        return;
    }
    std::lock_guard lock(d->mutex);
    d->withDevice = true;
}

void LevelMeter::StopMicLevel()
{
    if (!MixerOpened)
        return;
    FCanStop = true;
    if (d->consumerId != 0) {
        CaptureStream::instance().removeConsumer(d->consumerId);
        d->consumerId = 0;
    }
    std::lock_guard lock(d->mutex);
    d->withDevice = false;
    d->filled = 0;
    MixerOpened = false;
}
