#include "VerSound.h"

#include "AudioErrors.h"
#include "MediaPlayer.h"
#include "MessageSink.h"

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
    } else if (figures->silent && figures->voicedMs < SoundCheckMinVoicedMs) {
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

TForm2::TForm2(MediaPlayer &player1, const QString &tmpDir, QWidget *parent)
    : QDialog(parent), m_player(player1), m_tmpDir(tmpDir)
{
    if (!m_tmpDir.isEmpty() && !m_tmpDir.endsWith(QLatin1Char('/')))
        m_tmpDir += QLatin1Char('/');
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("Проверка настроек звука"));
    setModal(false);
    setFixedSize(417, 160);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(QStringLiteral(
        "Для проверки настроек звукового оборудования, нажмите на кнопку \"Запись\" и течении  5 "
        "секунд назовите свои имя, фамилию и класс. После окончания записи прослушайте результат. "
        "В случае неудовлетворительного качества звука, измените громкость или установите другое "
        "звуковое оборудование."));
    Label1->setWordWrap(true);
    Label1->setGeometry(8, 6, 401, 80);

    // Beside "Закрыть", under the buttons and the bar.
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setGeometry(8, 126, 320, 32);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label2->hide();

    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setIcon(glyph(0));
    SpeedButton2->setAccessibleName(QStringLiteral("Запись"));
    SpeedButton2->setGeometry(8, 92, 32, 32);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(glyph(1));
    SpeedButton1->setAccessibleName(QStringLiteral("Воспроизведение"));
    SpeedButton1->setGeometry(44, 92, 32, 32);
    SpeedButton1->setEnabled(false);

    SpeedButton3 = new QToolButton(this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setIcon(glyph(2));
    SpeedButton3->setAccessibleName(QStringLiteral("Стоп"));
    SpeedButton2->setAccessibleDescription(QStringLiteral("Записать пять секунд речи"));
    SpeedButton1->setAccessibleDescription(QStringLiteral("Прослушать запись"));
    SpeedButton3->setGeometry(44, 92, 32, 32); // over the play button
    SpeedButton3->hide();

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(false);
    Gauge1->setGeometry(84, 98, 325, 20);
    Gauge1->setAccessibleName(QStringLiteral("Ход записи и воспроизведения"));

    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(334, 128, 75, 25);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);

    connect(SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm2::SpeedButton3Click);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

TForm2::~TForm2() = default;

QString TForm2::tempWavPath() const
{
    return m_tmpDir + QStringLiteral("temp.wav");
}

void TForm2::showEvent(QShowEvent *event)
{
    // Centred on the main window.
    if (QWidget *owner = parentWidget()) {
        const QRect r = owner->window()->frameGeometry();
        move(r.center() - rect().center());
    }
    QDialog::showEvent(event);
}

void TForm2::SpeedButton2Click()
{
    clearVerdict(); // it was about the recording this one replaces
    guarded([&] {
        m_player.CreateNewWave(tempWavPath());
        m_player.setFileName(tempWavPath());
        m_player.StartRecording();
        CountSec = 0;
        RecStart = true;
        SpeedButton3->show();
        SpeedButton3->raise();
        SpeedButton1->setEnabled(false);
        Timer1->setInterval(1000);
        Timer1->start();
    });
}

void TForm2::Timer1Timer()
{
    guarded([&] {
        if (CountSec >= 5 && !PlayStart) {
            Timer1->stop();
            m_player.Stop();
            m_player.setFileName(tempWavPath());
            m_player.Save();
            m_player.Close();
            SpeedButton3->hide();
            SpeedButton1->setEnabled(true);
            RecStart = false;
            showVerdict(CheckSoundRecording(tempWavPath()));
        } else if (PlayStart) {
            const qint64 pos = m_player.Position();
            Gauge1->setValue(Percent > 0 ? int(std::min<qint64>(100, pos / Percent)) : 100);
            if (pos == m_player.Length())
                SpeedButton3Click();
        } else {
            ++CountSec;
            Gauge1->setValue(std::min(100, Gauge1->value() + 20));
        }
    });
}

void TForm2::SpeedButton1Click()
{
    guarded([&] {
        Gauge1->setValue(0);
        m_player.setFileName(tempWavPath());
        m_player.Open();
        m_player.Play();
        PlayStart = true;
        SpeedButton3->show();
        SpeedButton3->raise();
        SpeedButton2->setEnabled(false);
        Percent = int(m_player.Length() / 100);
        Timer1->setInterval(100);
        Timer1->start();
    });
}

void TForm2::SpeedButton3Click()
{
    if (RecStart) {
        CountSec = 5;
        return;
    }
    guarded([&] {
        m_player.Stop();
        m_player.Close();
    });
    Timer1->stop();
    Gauge1->setValue(0);
    SpeedButton3->hide();
    SpeedButton1->setEnabled(true);
    PlayStart = false;
    SpeedButton2->setEnabled(true);
}

void TForm2::Button1Click()
{
    close();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TForm2::FormClose()
{
    guarded([&] {
        if (m_player.mode() == MediaPlayer::Mode::Recording) {
            Timer1->stop();
            m_player.Stop();
            m_player.setFileName(tempWavPath());
            m_player.Save();
            m_player.Close();
            RecStart = false;
        }
        if (m_player.mode() == MediaPlayer::Mode::Playing) {
            Timer1->stop();
            m_player.Stop();
            m_player.Close();
            PlayStart = false;
            Gauge1->setValue(0);
        }
    });
    // A timer left running would otherwise tick into the next opening.
    Timer1->stop();
    RecStart = false;
    Gauge1->setValue(0);
    SpeedButton3->hide();
    SpeedButton1->setEnabled(false);
    PlayStart = false;
    SpeedButton2->setEnabled(true);
    clearVerdict();
    if (QFileInfo::exists(tempWavPath()))
        QFile::remove(tempWavPath());
}

void TForm2::showVerdict(const SoundCheckVerdict &verdict)
{
    const bool warning = verdict.kind != SoundCheckVerdict::Kind::Fine;
    Label2->setStyleSheet(warning ? QStringLiteral("color: #b00000;") : QString());
    Label2->setText(verdict.line);
    Label2->setToolTip(verdict.detail);
    // Read out by screen readers when it changes.
    Label2->setAccessibleName(verdict.line);
    Label2->setAccessibleDescription(verdict.detail);
    Label2->show();
    emit recordingChecked(verdict.line);
}

void TForm2::clearVerdict()
{
    Label2->hide();
    Label2->clear();
    Label2->setToolTip(QString());
    Label2->setAccessibleName(QString());
    Label2->setAccessibleDescription(QString());
}
