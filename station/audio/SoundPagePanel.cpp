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
    QComboBox *combo2 = nullptr;
    QComboBox *combo3 = nullptr;
    QSlider *track1 = nullptr;
    QSlider *track2 = nullptr;
    QProgressBar *gauge1 = nullptr;
    QPushButton *bitBtn1 = nullptr;
    TForm2 *form2 = nullptr;
    // The device last made the default from the page, per direction
    // (Playback, Capture); empty until one is chosen. Volumes go to it by
    // name: a sound server may confirm a new default before it reports it.
    QString chosen[2];
};

SoundPagePanel::SoundPagePanel(SoundSystem &sound, bool &errorSetSound, MediaPlayer &player1,
                               const QString &tmpDir, QWidget *parent)
    : QWidget(parent), d(new Impl)
{
    d->sound = &sound;
    d->errorSetSound = &errorSetSound;
    d->player = &player1;
    d->tmpDir = tmpDir;

    auto *grid = new QGridLayout(this);
    auto *micLabel = new QLabel(QStringLiteral("Выберите микрофон для записи звука:"), this);
    d->combo2 = new QComboBox(this);
    d->combo2->setObjectName(QStringLiteral("ComboBox2"));
    auto *outLabel = new QLabel(QStringLiteral("Выберите устройство для воспроизведения звука:"), this);
    d->combo3 = new QComboBox(this);
    d->combo3->setObjectName(QStringLiteral("ComboBox3"));
    micLabel->setBuddy(d->combo2);
    outLabel->setBuddy(d->combo3);
    d->combo2->setAccessibleName(QStringLiteral("Микрофон для записи звука"));
    d->combo3->setAccessibleName(QStringLiteral("Устройство для воспроизведения звука"));
    d->combo2->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    d->combo3->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    d->track1 = makeSlider("TrackBar1", this);
    d->track2 = makeSlider("TrackBar2", this);
    d->track1->setAccessibleName(QStringLiteral("Громкость микрофона"));
    d->track2->setAccessibleName(QStringLiteral("Громкость динамиков"));
    auto *t1Label = new QLabel(QStringLiteral("Громкость микрофона"), this);
    auto *t2Label = new QLabel(QStringLiteral("Громкость динамиков"), this);

    d->gauge1 = new QProgressBar(this);
    d->gauge1->setObjectName(QStringLiteral("Gauge1"));
    d->gauge1->setOrientation(Qt::Vertical);
    d->gauge1->setRange(0, 100);
    d->gauge1->setValue(0);
    d->gauge1->setTextVisible(false);
    d->gauge1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #00c000; }"));
    d->gauge1->setAccessibleName(QStringLiteral("Уровень сигнала микрофона"));

    d->bitBtn1 = new QPushButton(QStringLiteral("Протестировать запись"), this);
    d->bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    d->bitBtn1->setAccessibleDescription(QStringLiteral("Записать и прослушать пять секунд речи"));

    grid->addWidget(micLabel, 0, 0);
    grid->addWidget(d->combo2, 1, 0);
    grid->addWidget(outLabel, 2, 0);
    grid->addWidget(d->combo3, 3, 0);
    grid->addWidget(d->bitBtn1, 4, 0, Qt::AlignLeft);
    grid->addWidget(t1Label, 0, 1, Qt::AlignHCenter);
    grid->addWidget(d->track1, 1, 1, 4, 1, Qt::AlignHCenter);
    grid->addWidget(t2Label, 0, 2, Qt::AlignHCenter);
    grid->addWidget(d->track2, 1, 2, 4, 1, Qt::AlignHCenter);
    grid->addWidget(d->gauge1, 1, 3, 4, 1, Qt::AlignHCenter);
    grid->setColumnStretch(0, 1);

    connect(d->combo2, &QComboBox::activated, this, &SoundPagePanel::ComboBox2Change);
    connect(d->combo3, &QComboBox::activated, this, &SoundPagePanel::ComboBox3Change);
    connect(d->track1, &QSlider::valueChanged, this, &SoundPagePanel::TrackBar1Change);
    connect(d->track2, &QSlider::valueChanged, this, &SoundPagePanel::TrackBar2Change);
    connect(d->bitBtn1, &QPushButton::clicked, this, &SoundPagePanel::BitBtn1Click);
}

SoundPagePanel::~SoundPagePanel()
{
    delete d;
}

QComboBox *SoundPagePanel::ComboBox2() const { return d->combo2; }
QComboBox *SoundPagePanel::ComboBox3() const { return d->combo3; }
QSlider *SoundPagePanel::TrackBar1() const { return d->track1; }
QSlider *SoundPagePanel::TrackBar2() const { return d->track2; }
QProgressBar *SoundPagePanel::Gauge1() const { return d->gauge1; }
QPushButton *SoundPagePanel::BitBtn1() const { return d->bitBtn1; }

TForm2 *SoundPagePanel::soundCheckDialog() const
{
    if (!d->form2) {
        d->form2 = new TForm2(*d->player, d->tmpDir, window());
    }
    return d->form2;
}

bool SoundPagePanel::InitSoundDevices()
{
    d->combo2->clear();
    d->combo3->clear();
    d->chosen[0].clear();
    d->chosen[1].clear();
    *d->errorSetSound = false;

    const QList<SoundDevice> inputs = d->sound->devices(SoundDir::Capture);
    if (inputs.isEmpty()) {
        ShowAudioMessage(QMessageBox::Critical, QString::fromUtf8(InitCaption), QString::fromUtf8(NoMicText));
        *d->errorSetSound = true;
    } else {
        for (const SoundDevice &dev : inputs)
            d->combo2->addItem(dev.name, dev.id);
        if (const auto v = d->sound->volume(SoundDir::Capture)) {
            const QSignalBlocker block(d->track1);
            d->track1->setValue(SliderFromVolume(*v));
        } else {
            // No default input with a volume control: the station cannot go on.
            *d->errorSetSound = true;
        }
        const QSignalBlocker block(d->combo2);
        d->combo2->setCurrentIndex(0);
    }

    const QList<SoundDevice> outputs = d->sound->devices(SoundDir::Playback);
    if (outputs.isEmpty()) {
        ShowAudioMessage(QMessageBox::Critical, QString::fromUtf8(InitCaption),
                         QString::fromUtf8(NoOutputText));
        *d->errorSetSound = true;
        return false;
    }
    for (const SoundDevice &dev : outputs)
        d->combo3->addItem(dev.name, dev.id);
    if (!*d->errorSetSound) {
        if (const auto v = d->sound->volume(SoundDir::Playback)) {
            const QSignalBlocker block(d->track2);
            d->track2->setValue(SliderFromVolume(*v));
        }
        const QSignalBlocker block(d->combo3);
        d->combo3->setCurrentIndex(0);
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

void SoundPagePanel::ComboBox2Change()
{
    SetDefaultSoundDev(1, d->combo2->currentText());
    TrackBar1Change();
}

void SoundPagePanel::ComboBox3Change()
{
    SetDefaultSoundDev(0, d->combo3->currentText());
    TrackBar2Change();
}

void SoundPagePanel::TrackBar1Change()
{
    d->sound->setVolume(SoundDir::Capture, d->chosen[int(SoundDir::Capture)], VolumeFromSlider(d->track1->value()));
}

void SoundPagePanel::TrackBar2Change()
{
    d->sound->setVolume(SoundDir::Playback, d->chosen[int(SoundDir::Playback)],
                        VolumeFromSlider(d->track2->value()));
}

void SoundPagePanel::BitBtn1Click()
{
    TForm2 *dlg = soundCheckDialog();
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}

void SoundPagePanel::setLevel(int level)
{
    d->gauge1->setValue(level);
}
