#include "SoundPagePanel.h"

#include "MediaPlayer.h"
#include "MessageSink.h"
#include "SoundSystem.h"
#include "VerSound.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace {
const char *const InitCaption = "Ошибка инициализации";
const char *const NoMicText =
    "Микрофон не обнаружен. Запуск тестирования невозможен. Проверьте настройки звукового "
    "оборудования и перезапустите программу.";
const char *const NoOutputText =
    "Устройства вывода звука не обнаружены. Запуск тестирования невозможен. Проверьте настройки "
    "звукового оборудования и перезапустите программу.";

QSlider *makeSlider(const char *name, QWidget *parent)
{
    auto *s = new QSlider(Qt::Vertical, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, 100);
    // 0 at the top, as the volume mapping expects.
    s->setInvertedAppearance(true);
    s->setInvertedControls(true);
    s->setTickPosition(QSlider::TicksBothSides);
    s->setTickInterval(10);
    s->setMinimumHeight(120);
    return s;
}
} // namespace

struct SoundPagePanel::Impl
{
    SoundSystem *sound = nullptr;
    bool *errorSetSound = nullptr;
    MediaPlayer *player = nullptr;
    QString tmpDir;
    QComboBox *micList = nullptr;
    QComboBox *outputList = nullptr;
    QSlider *micVolumeSlider = nullptr;
    QSlider *speakerVolumeSlider = nullptr;
    QProgressBar *levelGauge = nullptr;
    QPushButton *soundCheckButton = nullptr;
    SoundCheckDialog *checkDialog = nullptr;
    // The device last made the default from the page, per direction
    // (Playback, Capture); empty until one is chosen. Volumes go to it by
    // name: a sound server may confirm a new default before it reports it.
    QString chosen[2];
};

SoundPagePanel::SoundPagePanel(SoundSystem &sound, bool &errorSetSound, MediaPlayer &player,
                               const QString &tmpDir, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Impl>())
{
    d->sound = &sound;
    d->errorSetSound = &errorSetSound;
    d->player = &player;
    d->tmpDir = tmpDir;

    auto *grid = new QGridLayout(this);
    auto *micLabel = new QLabel(QStringLiteral("Выберите микрофон для записи звука:"), this);
    d->micList = new QComboBox(this);
    d->micList->setObjectName(QStringLiteral("ComboBox2"));
    auto *outLabel = new QLabel(QStringLiteral("Выберите устройство для воспроизведения звука:"), this);
    d->outputList = new QComboBox(this);
    d->outputList->setObjectName(QStringLiteral("ComboBox3"));
    micLabel->setBuddy(d->micList);
    outLabel->setBuddy(d->outputList);
    d->micList->setAccessibleName(QStringLiteral("Микрофон для записи звука"));
    d->outputList->setAccessibleName(QStringLiteral("Устройство для воспроизведения звука"));
    d->micList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    d->outputList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    d->micVolumeSlider = makeSlider("TrackBar1", this);
    d->speakerVolumeSlider = makeSlider("TrackBar2", this);
    d->micVolumeSlider->setAccessibleName(QStringLiteral("Громкость микрофона"));
    d->speakerVolumeSlider->setAccessibleName(QStringLiteral("Громкость динамиков"));
    auto *t1Label = new QLabel(QStringLiteral("Громкость микрофона"), this);
    auto *t2Label = new QLabel(QStringLiteral("Громкость динамиков"), this);

    d->levelGauge = new QProgressBar(this);
    d->levelGauge->setObjectName(QStringLiteral("Gauge1"));
    d->levelGauge->setOrientation(Qt::Vertical);
    d->levelGauge->setRange(0, 100);
    d->levelGauge->setValue(0);
    d->levelGauge->setTextVisible(false);
    d->levelGauge->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #00c000; }"));
    d->levelGauge->setAccessibleName(QStringLiteral("Уровень сигнала микрофона"));

    d->soundCheckButton = new QPushButton(QStringLiteral("Протестировать запись"), this);
    d->soundCheckButton->setObjectName(QStringLiteral("BitBtn1"));
    d->soundCheckButton->setAccessibleDescription(QStringLiteral("Записать и прослушать пять секунд речи"));

    grid->addWidget(micLabel, 0, 0);
    grid->addWidget(d->micList, 1, 0);
    grid->addWidget(outLabel, 2, 0);
    grid->addWidget(d->outputList, 3, 0);
    grid->addWidget(d->soundCheckButton, 4, 0, Qt::AlignLeft);
    grid->addWidget(t1Label, 0, 1, Qt::AlignHCenter);
    grid->addWidget(d->micVolumeSlider, 1, 1, 4, 1, Qt::AlignHCenter);
    grid->addWidget(t2Label, 0, 2, Qt::AlignHCenter);
    grid->addWidget(d->speakerVolumeSlider, 1, 2, 4, 1, Qt::AlignHCenter);
    grid->addWidget(d->levelGauge, 1, 3, 4, 1, Qt::AlignHCenter);
    grid->setColumnStretch(0, 1);

    connect(d->micList, &QComboBox::activated, this, &SoundPagePanel::chooseMicrophone);
    connect(d->outputList, &QComboBox::activated, this, &SoundPagePanel::chooseOutput);
    connect(d->micVolumeSlider, &QSlider::valueChanged, this, &SoundPagePanel::applyMicVolume);
    connect(d->speakerVolumeSlider, &QSlider::valueChanged, this, &SoundPagePanel::applySpeakerVolume);
    connect(d->soundCheckButton, &QPushButton::clicked, this, &SoundPagePanel::showSoundCheck);
}

SoundPagePanel::~SoundPagePanel() = default;

QComboBox *SoundPagePanel::micList() const
{
    return d->micList;
}
QComboBox *SoundPagePanel::outputList() const
{
    return d->outputList;
}
QSlider *SoundPagePanel::micVolumeSlider() const
{
    return d->micVolumeSlider;
}
QSlider *SoundPagePanel::speakerVolumeSlider() const
{
    return d->speakerVolumeSlider;
}
QProgressBar *SoundPagePanel::levelGauge() const
{
    return d->levelGauge;
}
QPushButton *SoundPagePanel::soundCheckButton() const
{
    return d->soundCheckButton;
}

SoundCheckDialog *SoundPagePanel::soundCheckDialog() const
{
    if (!d->checkDialog) {
        d->checkDialog = new SoundCheckDialog(*d->player, d->tmpDir, window());
    }
    return d->checkDialog;
}

bool SoundPagePanel::InitSoundDevices()
{
    d->micList->clear();
    d->outputList->clear();
    d->chosen[0].clear();
    d->chosen[1].clear();
    *d->errorSetSound = false;

    const QList<SoundDevice> inputs = d->sound->devices(SoundDir::Capture);
    if (inputs.isEmpty()) {
        ShowAudioMessage(QMessageBox::Critical, QString::fromUtf8(InitCaption), QString::fromUtf8(NoMicText));
        *d->errorSetSound = true;
    } else {
        for (const SoundDevice &dev : inputs)
            d->micList->addItem(dev.name, dev.id);
        if (const auto v = d->sound->volume(SoundDir::Capture)) {
            const QSignalBlocker block(d->micVolumeSlider);
            d->micVolumeSlider->setValue(SliderFromVolume(*v));
        } else {
            // No default input with a volume control: the station cannot go on.
            *d->errorSetSound = true;
        }
        const QSignalBlocker block(d->micList);
        d->micList->setCurrentIndex(0);
    }

    const QList<SoundDevice> outputs = d->sound->devices(SoundDir::Playback);
    if (outputs.isEmpty()) {
        ShowAudioMessage(QMessageBox::Critical, QString::fromUtf8(InitCaption),
                         QString::fromUtf8(NoOutputText));
        *d->errorSetSound = true;
        return false;
    }
    for (const SoundDevice &dev : outputs)
        d->outputList->addItem(dev.name, dev.id);
    if (!*d->errorSetSound) {
        if (const auto v = d->sound->volume(SoundDir::Playback)) {
            const QSignalBlocker block(d->speakerVolumeSlider);
            d->speakerVolumeSlider->setValue(SliderFromVolume(*v));
        }
        const QSignalBlocker block(d->outputList);
        d->outputList->setCurrentIndex(0);
    }
    return true;
}

void SoundPagePanel::SetDefaultSoundDev(int devType, const QString &devName)
{
    const SoundDir dir = devType != 0 ? SoundDir::Capture : SoundDir::Playback;
    const QList<SoundDevice> list = d->sound->devices(dir);
    if (list.isEmpty())
        return;
    qsizetype chosen = 0;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (!list[i].id.isEmpty() && list[i].name == devName)
            chosen = i; // the last match wins
    const QString id = list[chosen].id;
    int code = d->sound->setDefaultDevice(dir, id);
    if (code < 0) {
        code = d->sound->setDefaultDevice(dir, id);
        ShowAudioMessage(QMessageBox::NoIcon, QString(), QString::number(code));
    }
    if (code >= 0)
        d->chosen[int(dir)] = id;
}

void SoundPagePanel::chooseMicrophone()
{
    SetDefaultSoundDev(1, d->micList->currentText());
    applyMicVolume();
}

void SoundPagePanel::chooseOutput()
{
    SetDefaultSoundDev(0, d->outputList->currentText());
    applySpeakerVolume();
}

void SoundPagePanel::applyMicVolume()
{
    d->sound->setVolume(SoundDir::Capture, d->chosen[int(SoundDir::Capture)],
                        VolumeFromSlider(d->micVolumeSlider->value()));
}

void SoundPagePanel::applySpeakerVolume()
{
    d->sound->setVolume(SoundDir::Playback, d->chosen[int(SoundDir::Playback)],
                        VolumeFromSlider(d->speakerVolumeSlider->value()));
}

void SoundPagePanel::showSoundCheck()
{
    SoundCheckDialog *dlg = soundCheckDialog();
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}

void SoundPagePanel::setLevel(int level)
{
    d->levelGauge->setValue(level);
}
