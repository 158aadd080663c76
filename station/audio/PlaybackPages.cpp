#include "PlaybackPages.h"

#include "AnswerRecorder.h"
#include "AudioErrors.h"
#include "MediaPlayer.h"
#include "MessageSink.h"
#include "Param.h"
#include "PathRules.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct RowDef
{
    const char *play;
    const char *stop;
    const char *bar;
    const char *file; // also what positionTimer looks for in the player's file name
    bool answer;
};

// Rows 0..2 melodies, 3..6 answers.
constexpr RowDef Rows[7] = {
    {"SpeedButton1", "SpeedButton5", "TrackBar3", "1.mp3", false},
    {"SpeedButton2", "SpeedButton6", "TrackBar4", "2.mp3", false},
    {"SpeedButton3", "SpeedButton7", "TrackBar5", "3.mp3", false},
    {"SpeedButton8", "SpeedButton12", "TrackBar6", "Answer1.wav", true},
    {"SpeedButton9", "SpeedButton13", "TrackBar7", "Answer2.wav", true},
    {"SpeedButton10", "SpeedButton14", "TrackBar8", "Answer3.wav", true},
    {"SpeedButton11", "SpeedButton15", "TrackBar9", "Answer4.wav", true},
};
// Order in which the progress tick looks at the rows.
constexpr int TickOrder[7] = {3, 4, 5, 6, 0, 1, 2};

QIcon glyph(bool play)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(play ? QColor(0, 128, 0) : QColor(40, 40, 40));
    if (play) {
        QPainterPath path;
        path.moveTo(5, 3);
        path.lineTo(17, 10);
        path.lineTo(5, 17);
        path.closeSubpath();
        p.drawPath(path);
    } else {
        p.drawRect(QRectF(5, 5, 10, 10));
    }
    return QIcon(pm);
}

QString withSlash(QString dir)
{
    return WithTrailingSlash(WithForwardSlashes(dir));
}

template <typename F>
bool guarded(F f)
{
    try {
        f();
        return true;
    } catch (const EAudioError &e) {
        ShowAudioMessage(QMessageBox::Critical, QString(), e.message());
        return false;
    }
}

} // namespace

struct PlaybackController::Impl
{
    MediaPlayer *player = nullptr;
    QString rootDir;
    std::function<QString()> recDir;
    std::function<bool()> finishInView;
    AnswerRecorder *recorder = nullptr;
    bool musicPlay = false;
    QTimer *positionTimer = nullptr;
    QTimer *melodyLoopTimer = nullptr;
    QToolButton *play[7] = {};
    QToolButton *stop[7] = {};
    QSlider *bar[7] = {};
    QRadioButton *radio[4] = {};
    QLabel *length[4] = {};
    QString examMelody; // file of the running exam melody, empty when none

    QString rowFile(int row) const
    {
        if (Rows[row].answer)
            return withSlash(recDir ? recDir() : QString()) + QLatin1String(Rows[row].file);
        return withSlash(rootDir) + QStringLiteral("Music/") + QLatin1String(Rows[row].file);
    }
    void resetRow(int row)
    {
        if (stop[row])
            stop[row]->hide();
        if (bar[row]) {
            bar[row]->setValue(0);
            bar[row]->setEnabled(false);
            bar[row]->setTickPosition(QSlider::NoTicks);
        }
    }
};

PlaybackController::PlaybackController(MediaPlayer &player, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->player = &player;
    d->positionTimer = new QTimer(this);
    d->positionTimer->setObjectName(QStringLiteral("Timer2"));
    d->positionTimer->setInterval(1000);
    d->melodyLoopTimer = new QTimer(this);
    d->melodyLoopTimer->setObjectName(QStringLiteral("MusicTimer"));
    d->melodyLoopTimer->setInterval(500);
    connect(d->positionTimer, &QTimer::timeout, this, &PlaybackController::showPosition);
    connect(d->melodyLoopTimer, &QTimer::timeout, this, &PlaybackController::repeatMelody);
}

PlaybackController::~PlaybackController() = default;

void PlaybackController::setRootDir(const QString &rootDir) { d->rootDir = rootDir; }
void PlaybackController::setRecDirGetter(std::function<QString()> recDir) { d->recDir = std::move(recDir); }
void PlaybackController::setFinishPageInView(std::function<bool()> inView) { d->finishInView = std::move(inView); }
void PlaybackController::setAnswerRecorder(AnswerRecorder *recorder) { d->recorder = recorder; }

MelodyPanel *PlaybackController::createMelodyPanel(QWidget *parent)
{
    return new MelodyPanel(*this, parent);
}

AnswersPanel *PlaybackController::createAnswersPanel(QWidget *parent)
{
    return new AnswersPanel(*this, parent);
}

bool PlaybackController::MusicPlay() const { return d->musicPlay; }
QTimer *PlaybackController::positionTimer() const
{
    return d->positionTimer;
}
QTimer *PlaybackController::melodyLoopTimer() const
{
    return d->melodyLoopTimer;
}

// Builds one row: play button with the stop button over it, and the bar.
static QWidget *makeRow(PlaybackController *c, QToolButton **play, QToolButton **stop, QSlider **bar,
                        int row, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto *holder = new QWidget(w);
    auto *stack = new QStackedLayout(holder);
    stack->setStackingMode(QStackedLayout::StackAll);
    // Names tell the rows apart: "Воспроизвести мелодию 2", "Остановить ответ 3".
    const int n = Rows[row].answer ? row - 2 : row + 1;
    const QString what = Rows[row].answer ? QStringLiteral("ответ %1").arg(n) : QStringLiteral("мелодию %1").arg(n);
    auto *p = new QToolButton(holder);
    p->setObjectName(QLatin1String(Rows[row].play));
    p->setIcon(glyph(true));
    p->setAccessibleName(QStringLiteral("Воспроизвести ") + what);
    auto *s = new QToolButton(holder);
    s->setObjectName(QLatin1String(Rows[row].stop));
    s->setIcon(glyph(false));
    s->setAccessibleName(QStringLiteral("Остановить ") + what);
    stack->addWidget(p);
    stack->addWidget(s);
    s->hide();
    auto *b = new QSlider(Qt::Horizontal, w);
    b->setObjectName(QLatin1String(Rows[row].bar));
    b->setEnabled(false);
    b->setTickPosition(QSlider::NoTicks);
    b->setRange(0, 0);
    b->setMinimumWidth(250);
    b->setAccessibleName(Rows[row].answer ? QStringLiteral("Позиция ответа %1").arg(n)
                                          : QStringLiteral("Позиция мелодии %1").arg(n));
    h->addWidget(holder);
    h->addWidget(b, 1);
    QObject::connect(p, &QToolButton::clicked, c, [c, row] { c->PlayRow(row); });
    QObject::connect(s, &QToolButton::clicked, c, [c, row] { c->StopRow(row); });
    *play = p;
    *stop = s;
    *bar = b;
    return w;
}

MelodyPanel::MelodyPanel(PlaybackController &c, QWidget *parent) : QWidget(parent)
{
    auto *v = new QVBoxLayout(this);
    auto *memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setPlainText(QStringLiteral(
        "Фоновая мелодия будет звучать в процессе сдачи всего экзамена и поможет заглушить внешние \n"
        "посторонние звуки. ВАЖНО! В процессе сдачи экзамена Вы можете выключить или включить \n"
        "выбранную мелодию, нажав \"Пробел\" на клавиатуре.\n"
        "\n"
        "Прослушайте варианты фоновых мелодий, для этого нажимайте кнопки воспроизведения. Для \n"
        "установки выбранной мелодии нажмите кнопку с номером мелодии. Если вам не нужна \n"
        "мелодия, нажмите кнопку \"Без мелодии\"."));
    memo->setFixedHeight(130);
    memo->setAccessibleName(QStringLiteral("О фоновой мелодии"));
    v->addWidget(memo);

    static const char *const captions[4] = {"Мелодия 1", "Мелодия 2", "Мелодия 3", "Без мелодии"};
    auto *grid = new QGridLayout;
    v->addLayout(grid);
    for (int i = 0; i < 4; ++i) {
        // Each radio button in its own box, so they do not exclude each other
        // by themselves; the click handler does that.
        auto *box = new QGroupBox(this);
        box->setAccessibleName(i < 3 ? QStringLiteral("Выбор мелодии %1").arg(i + 1)
                                     : QStringLiteral("Выбор без мелодии"));
        auto *bl = new QHBoxLayout(box);
        auto *r = new QRadioButton(QString::fromUtf8(captions[i]), box);
        r->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        r->setChecked(i == 0);
        bl->addWidget(r);
        c.d->radio[i] = r;
        // Any way of checking the button counts (a click, the keyboard, an
        // assistive technology's toggle action), not only a mouse click.
        connect(r, &QRadioButton::toggled, &c, [&c, r, i](bool on) {
            if (on) {
                c.chooseMelody(i + 1);
                return;
            }
            // Unchecking the chosen button (a toggle action can) keeps it
            // chosen: one of the four is always checked.
            for (QRadioButton *other : c.d->radio)
                if (other && other->isChecked())
                    return;
            const QSignalBlocker block(r);
            r->setChecked(true);
        });
        grid->addWidget(box, i, 0);
        if (i < 3)
            grid->addWidget(makeRow(&c, &c.d->play[i], &c.d->stop[i], &c.d->bar[i], i, this), i, 1);
    }
    grid->setColumnStretch(1, 1);
    v->addStretch(1);
}

AnswersPanel::AnswersPanel(PlaybackController &c, QWidget *parent) : QWidget(parent)
{
    auto *v = new QVBoxLayout(this);
    auto *congrats = new QLabel(QStringLiteral("Поздравляем! Тестирование закончено."), this);
    congrats->setObjectName(QStringLiteral("FinishTitle"));
    v->addWidget(congrats);
    auto *grid = new QGridLayout;
    v->addLayout(grid);
    for (int n = 0; n < 4; ++n) {
        auto *caption = new QLabel(QStringLiteral("Ответ %1").arg(n + 1), this);
        const int row = 3 + n;
        grid->addWidget(caption, n, 0);
        grid->addWidget(makeRow(&c, &c.d->play[row], &c.d->stop[row], &c.d->bar[row], row, this), n, 1);
        auto *len = new QLabel(QStringLiteral("00:00"), this);
        len->setObjectName(QStringLiteral("Label%1").arg(90 + n));
        len->setStyleSheet(QStringLiteral("color: grey;"));
        len->setAccessibleDescription(QStringLiteral("Длительность ответа %1").arg(n + 1));
        grid->addWidget(len, n, 2);
        c.d->length[n] = len;
    }
    grid->setColumnStretch(1, 1);
    auto *hint = new QLabel(QStringLiteral("Вы можете прослушать свои ответы."), this);
    hint->setObjectName(QStringLiteral("FinishHint"));
    v->addWidget(hint);
    v->addStretch(1);
}

void PlaybackController::chooseMelody(int n)
{
    for (int i = 0; i < 4; ++i)
        if (d->radio[i])
            d->radio[i]->setChecked(i == n - 1);
}

QString PlaybackController::MusicChoice() const
{
    if (d->radio[3] && d->radio[3]->isChecked())
        return QStringLiteral("0");
    for (int i = 0; i < 3; ++i)
        if (d->radio[i] && d->radio[i]->isChecked())
            return QString::number(i + 1);
    return QStringLiteral("0");
}

bool PlaybackController::MelodyChosen() const
{
    return !(d->radio[3] && d->radio[3]->isChecked());
}

void PlaybackController::StoreMusicChoice(const QString &settingIniPath)
{
    IniWriteString(settingIniPath, QStringLiteral("options"), QStringLiteral("Music"), MusicChoice());
}

void PlaybackController::PlayRow(int row)
{
    if (row < 0 || row > 6)
        return;
    if (Rows[row].answer && d->recorder && !d->recorder->isComplete(d->rowFile(row))) {
        // The answer's last moments are still being written: play it then.
        QPointer<PlaybackController> self(this);
        d->recorder->whenComplete(d->rowFile(row), this, [self, row] {
            if (self)
                self->PlayRow(row);
        });
        return;
    }
    if (d->musicPlay) {
        guarded([&] {
            d->player->Stop();
            d->player->Close();
        });
        for (int r = 0; r < 7; ++r)
            if (r != row && Rows[r].answer == Rows[row].answer)
                d->resetRow(r);
    }
    d->musicPlay = true;
    const bool ok = guarded([&] {
        d->player->setFileName(d->rowFile(row));
        d->player->Open();
    });
    if (!ok)
        return;
    if (QSlider *b = d->bar[row]) {
        b->setRange(0, int(std::min<qint64>(d->player->Length(), INT_MAX)));
        b->setValue(0);
    }
    if (d->stop[row]) {
        d->stop[row]->show();
        d->stop[row]->raise();
    }
    if (d->bar[row]) {
        d->bar[row]->setEnabled(true);
        d->bar[row]->setTickPosition(QSlider::TicksBelow);
        d->bar[row]->setTickInterval(std::max(1000, d->bar[row]->maximum() / 10));
    }
    d->player->Play();
    d->positionTimer->start();
}

void PlaybackController::StopRow(int row)
{
    if (row < 0 || row > 6)
        return;
    d->positionTimer->stop();
    d->musicPlay = false;
    guarded([&] {
        d->player->Stop();
        d->player->Close();
    });
    d->resetRow(row);
}

void PlaybackController::showPosition()
{
    d->positionTimer->stop();
    const QString current = d->player->FileName();
    for (int row : TickOrder) {
        if (!current.contains(QLatin1String(Rows[row].file)))
            continue;
        const qint64 pos = d->player->Position();
        const qint64 len = d->player->Length();
        if (d->player->isOpen() && pos < len) {
            QSlider *b = d->bar[row];
            if (b && pos < b->value()) {
                // The thumb was dragged ahead: playback jumps there.
                d->player->setPosition(b->value());
                d->player->Play();
            }
            if (b)
                b->setValue(int(d->player->Position()));
            d->positionTimer->start();
        } else {
            StopRow(row);
        }
    }
}

void PlaybackController::repeatMelody()
{
    if (!d->player->isOpen())
        return;
    if (d->player->Position() == d->player->Length()) {
        d->player->Stop();
        if (!(d->finishInView && d->finishInView())) {
            d->player->Rewind();
            d->player->Play();
        }
    }
}

void PlaybackController::StopPreview()
{
    d->positionTimer->stop();
    if (d->musicPlay) {
        guarded([&] {
            d->player->Stop();
            d->player->Close();
        });
    }
    for (int r = 0; r < 3; ++r)
        d->resetRow(r);
    d->musicPlay = false;
}

bool PlaybackController::StartMelody(const QString &mp3Path)
{
    d->examMelody = mp3Path;
    const bool ok = guarded([&] {
        d->player->setFileName(mp3Path);
        d->player->Open();
        d->player->Play();
    });
    if (!ok)
        return false;
    d->melodyLoopTimer->start();
    d->musicPlay = true;
    return true;
}

bool PlaybackController::StartExamMelody(const QString &settingIniPath)
{
    const int n = IniReadInteger(settingIniPath, QStringLiteral("options"), QStringLiteral("Music"), 0);
    if (n == 0)
        return false;
    return StartMelody(withSlash(d->rootDir) + QStringLiteral("Music/%1.mp3").arg(n));
}

void PlaybackController::ToggleExamMelody()
{
    if (d->examMelody.isEmpty())
        return;
    if (d->musicPlay) {
        d->melodyLoopTimer->stop();
        guarded([&] {
            d->player->Stop();
            d->player->Close();
        });
        d->musicPlay = false;
    } else {
        const bool ok = guarded([&] {
            d->player->setFileName(d->examMelody);
            d->player->Open();
            d->player->Play();
        });
        d->musicPlay = true;
        if (ok)
            d->melodyLoopTimer->start();
    }
}

void PlaybackController::StopExamMelody()
{
    d->melodyLoopTimer->stop();
    d->positionTimer->stop();
    if (d->musicPlay) {
        guarded([&] {
            d->player->Stop();
            d->player->Close();
        });
    }
    d->musicPlay = false;
    d->examMelody.clear();
}

QString PlaybackController::FormatLength(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void PlaybackController::SetAnswerLength(int answer, qint64 ms)
{
    if (answer >= 1 && answer <= 4 && d->length[answer - 1])
        d->length[answer - 1]->setText(FormatLength(ms));
}

void PlaybackController::ResetAnswerRows()
{
    bool answerPlaying = false;
    for (int r = 3; r < 7; ++r)
        if (d->stop[r] && !d->stop[r]->isHidden())
            answerPlaying = true;
    if (answerPlaying && d->musicPlay) {
        d->positionTimer->stop();
        guarded([&] {
            d->player->Stop();
            d->player->Close();
        });
        d->musicPlay = false;
    }
    for (int r = 3; r < 7; ++r)
        d->resetRow(r);
}
