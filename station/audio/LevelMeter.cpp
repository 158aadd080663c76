#include "LevelMeter.h"

#include "AudioErrors.h"
#include "CaptureStream.h"
#include "MessageSink.h"
#include "MeterWindow.h"
#include "SoundSystem.h"

#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <mutex>

struct LevelMeter::Impl
{
    explicit Impl(CaptureStream &s) : stream(s) {}
    CaptureStream &stream;
    int consumerId = 0;
    // The one meter window: filled on the capture thread while it is open,
    // closed when full (the main thread has its level), opened again by
    // OnWaveIn unless FCanStop is set.
    std::mutex mutex;
    MeterWindow window{CaptureStream::SampleRate};
    std::function<int()> currentPage;
    QPointer<QWidget> gaugeRoot;
};

LevelMeter::LevelMeter(SoundSystem &sound, CaptureStream &stream, bool &errorSetSound, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>(stream)), m_sound(sound), m_errorSetSound(errorSetSound)
{}

LevelMeter::~LevelMeter()
{
    StopMicLevel();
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

    CaptureStream &stream = d->stream;
    if (!stream.start())
        return failExit();

    {
        std::lock_guard lock(d->mutex);
        d->window.open();
    }
    QPointer<LevelMeter> self(this);
    Impl *impl = d.get();
    d->consumerId = stream.addConsumer([this, self, impl](qint64, const qint16 *data, qsizetype frames) {
        int level = 0;
        {
            std::lock_guard lock(impl->mutex);
            // While the window is with the main thread this sound is not measured.
            if (!impl->window.isOpen())
                return;
            impl->window.add(data, frames, &level);
            if (impl->window.isOpen())
                return; // not full yet
        }
        QMetaObject::invokeMethod(
            this,
            [self, level] {
                if (self)
                    self->OnWaveIn(level);
            },
            Qt::QueuedConnection);
    });

    // Mixer probe: the default output must have a volume control.
    if (!m_sound.volume(SoundDir::Playback).has_value())
        m_errorSetSound = true;
}

void LevelMeter::OnWaveIn(int level)
{
    m_level = level;
    if (d->currentPage && d->gaugeRoot) {
        const QString name = GaugeForPage(d->currentPage());
        if (auto *gauge = d->gaugeRoot->findChild<QProgressBar *>(name))
            gauge->setValue(m_level);
    }
    emit levelChanged(m_level);

    if (FCanStop)
        return;
    if (d->consumerId == 0 || !d->stream.isRunning()) {
        // The window cannot be opened again: the meter stops here.
        if (d->consumerId != 0) {
            d->stream.removeConsumer(d->consumerId);
            d->consumerId = 0;
        }
        ShowAudioMessage(QMessageBox::Critical, QString(),
                         QStringLiteral("Ошибка работы с буфером данных"));
        return;
    }
    std::lock_guard lock(d->mutex);
    d->window.open();
}

void LevelMeter::StopMicLevel()
{
    if (!MixerOpened)
        return;
    FCanStop = true;
    if (d->consumerId != 0) {
        d->stream.removeConsumer(d->consumerId);
        d->consumerId = 0;
    }
    std::lock_guard lock(d->mutex);
    d->window.close();
    MixerOpened = false;
}
