#include "VerSound.h"

#include "AudioErrors.h"
#include "MediaPlayer.h"
#include "MessageSink.h"
#include "PathRules.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {
QIcon glyph(int kind)
{
    // 0 record (red circle), 1 play (triangle), 2 stop (square)
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (kind == 0) {
        p.setBrush(QColor(200, 0, 0));
        p.drawEllipse(QRectF(4, 4, 16, 16));
    } else if (kind == 1) {
        p.setBrush(QColor(0, 128, 0));
        QPainterPath path;
        path.moveTo(6, 4);
        path.lineTo(20, 12);
        path.lineTo(6, 20);
        path.closeSubpath();
        p.drawPath(path);
    } else {
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(QRectF(6, 6, 12, 12));
    }
    return QIcon(pm);
}

// The answers' warnings say "Ответ 1 почти не слышен: ..."; these lines say
// the same of the test recording.
const char *const kSilentLine = "Запись почти не слышна: проверьте микрофон и громкость записи";
const char *const kClippedLine = "Запись с перегрузкой: говорите тише или уменьшите громкость записи";
const char *const kFineLine = "Запись в порядке";
const char *const kUnreadableLine = "Не удалось проверить запись: файл записи не читается";

// Player errors end the handler and are shown in an error box.
template <typename F>
void guarded(F f)
{
    try {
        f();
    } catch (const EAudioError &e) {
        ShowAudioMessage(QMessageBox::Critical, QString(), e.message());
    }
}
} // namespace

SoundCheckVerdict JudgeSoundCheck(const std::optional<speech::AnswerFigures> &figures, const QString &error)
{
    SoundCheckVerdict v;
    if (!figures) {
        v.kind = SoundCheckVerdict::Kind::Unreadable;
        v.line = QString::fromUtf8(kUnreadableLine);
        v.detail = error;
    } else if (figures->voicedMs < speech::SoundCheckSilentBelowVoicedMs) {
        v.kind = SoundCheckVerdict::Kind::Silent;
        v.line = QString::fromUtf8(kSilentLine);
    } else if (figures->clipped) {
        v.kind = SoundCheckVerdict::Kind::Clipped;
        v.line = QString::fromUtf8(kClippedLine);
    } else {
        v.kind = SoundCheckVerdict::Kind::Fine;
        v.line = QString::fromUtf8(kFineLine);
    }
    return v;
}

SoundCheckVerdict CheckSoundRecording(const QString &wavPath)
{
    QString error;
    const std::optional<speech::AnswerFigures> figures = speech::AnalyseWavFile(wavPath, &error);
    return JudgeSoundCheck(figures, error);
}

SoundCheckDialog::SoundCheckDialog(MediaPlayer &player, const QString &tmpDir, QWidget *parent)
    : QDialog(parent), m_player(player), m_tmpDir(tmpDir)
{
    m_tmpDir = WithTrailingSlash(m_tmpDir);
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("Проверка настроек звука"));
    setModal(false);
    setFixedSize(417, 160);

    instructionLabel = new QLabel(this);
    instructionLabel->setObjectName(QStringLiteral("Label1"));
    instructionLabel->setText(QStringLiteral(
        "Для проверки настроек звукового оборудования, нажмите на кнопку \"Запись\" и течении  5 "
        "секунд назовите свои имя, фамилию и класс. После окончания записи прослушайте результат. "
        "В случае неудовлетворительного качества звука, измените громкость или установите другое "
        "звуковое оборудование."));
    instructionLabel->setWordWrap(true);
    instructionLabel->setGeometry(8, 6, 401, 80);

    // Beside "Закрыть", under the buttons and the bar.
    verdictLabel = new QLabel(this);
    verdictLabel->setObjectName(QStringLiteral("Label2"));
    verdictLabel->setWordWrap(true);
    verdictLabel->setGeometry(8, 126, 320, 32);
    verdictLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verdictLabel->hide();

    recordButton = new QToolButton(this);
    recordButton->setObjectName(QStringLiteral("SpeedButton2"));
    recordButton->setIcon(glyph(0));
    recordButton->setAccessibleName(QStringLiteral("Запись"));
    recordButton->setGeometry(8, 92, 32, 32);

    playButton = new QToolButton(this);
    playButton->setObjectName(QStringLiteral("SpeedButton1"));
    playButton->setIcon(glyph(1));
    playButton->setAccessibleName(QStringLiteral("Воспроизведение"));
    playButton->setGeometry(44, 92, 32, 32);
    playButton->setEnabled(false);

    stopButton = new QToolButton(this);
    stopButton->setObjectName(QStringLiteral("SpeedButton3"));
    stopButton->setIcon(glyph(2));
    stopButton->setAccessibleName(QStringLiteral("Стоп"));
    recordButton->setAccessibleDescription(QStringLiteral("Записать пять секунд речи"));
    playButton->setAccessibleDescription(QStringLiteral("Прослушать запись"));
    stopButton->setGeometry(44, 92, 32, 32); // over the play button
    stopButton->hide();

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("Gauge1"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressBar->setGeometry(84, 98, 325, 20);
    progressBar->setAccessibleName(QStringLiteral("Ход записи и воспроизведения"));

    closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    closeButton->setObjectName(QStringLiteral("Button1"));
    closeButton->setGeometry(334, 128, 75, 25);

    progressTimer = new QTimer(this);
    progressTimer->setObjectName(QStringLiteral("Timer1"));
    progressTimer->setTimerType(Qt::PreciseTimer);

    connect(recordButton, &QToolButton::clicked, this, &SoundCheckDialog::startRecording);
    connect(playButton, &QToolButton::clicked, this, &SoundCheckDialog::startPlayback);
    connect(stopButton, &QToolButton::clicked, this, &SoundCheckDialog::stopRecordingOrPlayback);
    connect(progressTimer, &QTimer::timeout, this, &SoundCheckDialog::advanceProgress);
    connect(closeButton, &QPushButton::clicked, this, &SoundCheckDialog::closeDialog);
}

SoundCheckDialog::~SoundCheckDialog() = default;

QString SoundCheckDialog::tempWavPath() const
{
    return m_tmpDir + QStringLiteral("temp.wav");
}

void SoundCheckDialog::showEvent(QShowEvent *event)
{
    // Centred on the main window.
    if (QWidget *owner = parentWidget()) {
        const QRect r = owner->window()->frameGeometry();
        move(r.center() - rect().center());
    }
    QDialog::showEvent(event);
}

void SoundCheckDialog::startRecording()
{
    clearVerdict(); // it was about the recording this one replaces
    guarded([&] {
        m_player.CreateNewWave(tempWavPath());
        m_player.setFileName(tempWavPath());
        m_player.StartRecording();
        CountSec = 0;
        RecStart = true;
        stopButton->show();
        stopButton->raise();
        playButton->setEnabled(false);
        progressTimer->setInterval(1000);
        progressTimer->start();
    });
}

void SoundCheckDialog::advanceProgress()
{
    guarded([&] {
        if (CountSec >= 5 && !PlayStart) {
            progressTimer->stop();
            m_player.Stop();
            m_player.setFileName(tempWavPath());
            m_player.Save();
            m_player.Close();
            stopButton->hide();
            playButton->setEnabled(true);
            RecStart = false;
            showVerdict(CheckSoundRecording(tempWavPath()));
        } else if (PlayStart) {
            const qint64 pos = m_player.Position();
            progressBar->setValue(Percent > 0 ? int(std::min<qint64>(100, pos / Percent)) : 100);
            if (pos == m_player.Length())
                stopRecordingOrPlayback();
        } else {
            ++CountSec;
            progressBar->setValue(std::min(100, progressBar->value() + 20));
        }
    });
}

void SoundCheckDialog::startPlayback()
{
    guarded([&] {
        progressBar->setValue(0);
        m_player.setFileName(tempWavPath());
        m_player.Open();
        m_player.Play();
        PlayStart = true;
        stopButton->show();
        stopButton->raise();
        recordButton->setEnabled(false);
        Percent = int(m_player.Length() / 100);
        progressTimer->setInterval(100);
        progressTimer->start();
    });
}

void SoundCheckDialog::stopRecordingOrPlayback()
{
    if (RecStart) {
        CountSec = 5;
        return;
    }
    guarded([&] {
        m_player.Stop();
        m_player.Close();
    });
    progressTimer->stop();
    progressBar->setValue(0);
    stopButton->hide();
    playButton->setEnabled(true);
    PlayStart = false;
    recordButton->setEnabled(true);
}

void SoundCheckDialog::closeDialog()
{
    close();
}

void SoundCheckDialog::closeEvent(QCloseEvent *event)
{
    finishSession();
    QDialog::closeEvent(event);
}

void SoundCheckDialog::finishSession()
{
    guarded([&] {
        if (m_player.mode() == MediaPlayer::Mode::Recording) {
            progressTimer->stop();
            m_player.Stop();
            m_player.setFileName(tempWavPath());
            m_player.Save();
            m_player.Close();
            RecStart = false;
        }
        if (m_player.mode() == MediaPlayer::Mode::Playing) {
            progressTimer->stop();
            m_player.Stop();
            m_player.Close();
            PlayStart = false;
            progressBar->setValue(0);
        }
    });
    // A timer left running would otherwise tick into the next opening.
    progressTimer->stop();
    RecStart = false;
    progressBar->setValue(0);
    stopButton->hide();
    playButton->setEnabled(false);
    PlayStart = false;
    recordButton->setEnabled(true);
    clearVerdict();
    if (QFileInfo::exists(tempWavPath()))
        QFile::remove(tempWavPath());
}

void SoundCheckDialog::showVerdict(const SoundCheckVerdict &verdict)
{
    const bool warning = verdict.kind != SoundCheckVerdict::Kind::Fine;
    verdictLabel->setStyleSheet(warning ? QStringLiteral("color: #b00000;") : QString());
    verdictLabel->setText(verdict.line);
    verdictLabel->setToolTip(verdict.detail);
    // Read out by screen readers when it changes.
    verdictLabel->setAccessibleName(verdict.line);
    verdictLabel->setAccessibleDescription(verdict.detail);
    verdictLabel->show();
    emit recordingChecked(verdict.line);
}

void SoundCheckDialog::clearVerdict()
{
    verdictLabel->hide();
    verdictLabel->clear();
    verdictLabel->setToolTip(QString());
    verdictLabel->setAccessibleName(QString());
    verdictLabel->setAccessibleDescription(QString());
}
