#include "MediaPlayer.h"

#include "AnswerRecorder.h"
#include "AudioErrors.h"
#include "CaptureStream.h"
#include "GstSinkClock.h"
#include "MediaLength.h"
#include "PathRules.h"
#include "WavFile.h"
#include "WavPlayback.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <vector>

struct MediaPlayer::Impl
{
    QMediaPlayer *player = nullptr;
    QAudioOutput *output = nullptr;
    AnswerRecorder *recorder = nullptr;
    // WAV files play through our own reader; other files through QMediaPlayer.
    WavPlayback *wav = nullptr;
    bool useWav = false;
    QString fileName;
    bool open = false;
    bool atEnd = false;
    qint64 length = 0;
    // The decoder's position as it last reported it: asking it directly
    // waits on its pipeline, which can hang when the output goes away.
    qint64 reported = 0;
    // The decoder's output can stall after a seek (it then reports no
    // progress for many seconds): a position that stands still while
    // playing makes it start again from there.
    QTimer *watch = nullptr;
    qint64 watched = -1;
    int stillTicks = 0;
    // Whether the position has moved since Play: a start can be slow on a
    // busy machine (the pipeline is still being built), which is no stall.
    bool moved = false;
    // Play was asked for while the system had no sound output: the decoder
    // is started when one comes. Starting it with none makes it fail at
    // once, and each such start can lock up against the back-end's own
    // position timer (the window would freeze for good).
    bool playWhenOutput = false;
    // The decoder failed before the position moved: the start failed (its
    // output was missing or not ready yet), which is no end of the file.
    // The watch starts it again on its next tick, a few times at most.
    bool startFailed = false;
    int restarts = 0;
};

namespace {
bool anyOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

// Loads the player's file anew and puts it at `at` ms: a decoder that
// stalled or gave up starts over from there.
void reloadAt(QMediaPlayer *player, qint64 at)
{
    const QUrl source = player->source();
    player->stop();
    player->setSource(QUrl());
    player->setSource(source);
    if (at > 0)
        player->setPosition(at);
}
constexpr int WatchMs = 500;
constexpr int StallTicks = 4; // two seconds without progress once it played
constexpr int StartTicks = 10; // five seconds without any progress after Play
constexpr int StartRestarts = 4; // failed starts with an output before it counts as the end
} // namespace

MediaPlayer::MediaPlayer(CaptureStream &stream, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->player = new QMediaPlayer(this);
    // Before the output's sink is made (the back-end is up now).
    UnslaveAudioSinks();
    GuardRemovedDevices();
    d->output = new QAudioOutput(this);
    d->player->setAudioOutput(d->output);
    d->recorder = new AnswerRecorder(stream, this);
    d->wav = new WavPlayback(this);
    connect(d->player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) { d->reported = ms; });
    d->watch = new QTimer(this);
    d->watch->setInterval(WatchMs);
    connect(d->watch, &QTimer::timeout, this, [this] {
        if (d->playWhenOutput) {
            if (anyOutput())
                resumeWhenOutput();
            return;
        }
        if (d->startFailed && d->open && !d->useWav && anyOutput()) {
            d->startFailed = false;
            if (++d->restarts > StartRestarts) {
                d->atEnd = true;
                return;
            }
            qWarning("media player: the start failed; starting again at %lld ms", (long long)d->reported);
            reloadAt(d->player, d->reported);
            d->player->play();
            d->watched = -1;
            d->stillTicks = 0;
            return;
        }
        if (!d->open || d->useWav || d->atEnd || d->player->playbackState() != QMediaPlayer::PlayingState) {
            d->stillTicks = 0;
            return;
        }
        if (d->reported != d->watched) {
            d->moved = d->moved || d->watched >= 0;
            d->restarts = d->moved ? 0 : d->restarts;
            d->watched = d->reported;
            d->stillTicks = 0;
            return;
        }
        if (++d->stillTicks < (d->moved ? StallTicks : StartTicks))
            return;
        d->stillTicks = 0;
        d->moved = false;
        if (!anyOutput())
            return; // nothing to play to; tried again when the output is back
        qWarning("media player: no progress at %lld ms; starting the output again", (long long)d->reported);
        reloadAt(d->player, d->reported);
        d->player->play();
    });
    // The end of the file, and a file the decoder gives up on once it
    // played, both count as the end: Position then equals Length and the
    // callers stop. A failure while waiting for an output, or reported
    // late from a start made before the output came (the back-end's
    // messages come in on the event loop, behind the restart), is a failed
    // start.
    const auto gaveUp = [this] {
        if (!d->open || d->playWhenOutput)
            return; // started anew when an output comes
        if (d->moved)
            d->atEnd = true;
        else if (d->player->playbackState() != QMediaPlayer::PausedState)
            d->startFailed = true; // a paused player is started by the next Play
    };
    connect(d->player, &QMediaPlayer::mediaStatusChanged, this, [this, gaveUp](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia)
            d->atEnd = true;
        else if (s == QMediaPlayer::InvalidMedia)
            gaveUp();
    });
    connect(d->player, &QMediaPlayer::errorOccurred, this, [gaveUp](QMediaPlayer::Error e, const QString &) {
        if (e != QMediaPlayer::NoError)
            gaveUp();
    });
}

void MediaPlayer::resumeWhenOutput()
{
    d->playWhenOutput = false;
    // The output was made for no device at all; it takes the new one.
    d->output->setDevice(QMediaDevices::defaultAudioOutput());
    if (d->open && !d->useWav) {
        // The decoder gave up on the missing output: load the file anew.
        d->reported = d->atEnd ? 0 : d->reported;
        d->atEnd = false;
        d->startFailed = false;
        reloadAt(d->player, d->reported);
    }
    Play();
}

MediaPlayer::~MediaPlayer()
{
    d->recorder->StopAnswerRecording();
    d->player->stop();
}

void MediaPlayer::setFileName(const QString &fileName)
{
    d->fileName = fileName;
}

QString MediaPlayer::FileName() const
{
    return d->fileName;
}

void MediaPlayer::Open()
{
    Close();
    const QString path = d->fileName;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw EAudioError(QStringLiteral("Файл не найден: %1").arg(QDir::toNativeSeparators(path)));
    // The length comes from the file itself, so it is right at once and the
    // caller's thread never waits in a nested event loop.
    QString why;
    const auto length = MediaFileLengthMs(path, &why);
    if (!length)
        throw EAudioError(QStringLiteral("Не удалось открыть файл %1: %2")
                              .arg(QDir::toNativeSeparators(path), why));
    d->atEnd = false;
    d->startFailed = false;
    d->restarts = 0;
    d->moved = false;
    d->reported = 0;
    d->length = *length;
    // The recorder of this player may still be completing that file.
    d->recorder->waitComplete();
    d->useWav = d->wav->open(path);
    if (d->useWav)
        d->length = d->wav->length();
    else
        d->player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    d->open = true;
}

void MediaPlayer::Play()
{
    if (!d->open)
        return;
    if (d->useWav) {
        d->wav->play();
        return;
    }
    if (d->atEnd) {
        d->player->setPosition(0);
        d->reported = 0;
        d->atEnd = false;
    }
    if (!anyOutput()) {
        d->playWhenOutput = true;
        d->watch->start(); // looks for an output on each tick
        return;
    }
    d->playWhenOutput = false;
    d->watched = -1;
    d->stillTicks = 0;
    d->moved = false;
    d->player->play();
    d->watch->start();
}

void MediaPlayer::Stop()
{
    if (d->recorder->isRecording()) {
        d->recorder->StopAnswerRecording();
        return;
    }
    d->playWhenOutput = false;
    d->startFailed = false;
    if (d->open && d->useWav)
        d->wav->pause();
    else if (d->open && d->player->playbackState() == QMediaPlayer::PlayingState)
        d->player->pause();
}

void MediaPlayer::Close()
{
    if (d->recorder->isRecording())
        d->recorder->StopAnswerRecording();
    d->wav->close();
    if (!d->player->source().isEmpty()) {
        d->player->stop();
        d->player->setSource(QUrl());
    }
    d->useWav = false;
    d->playWhenOutput = false;
    d->reported = 0;
    d->watch->stop();
    d->open = false;
    d->atEnd = false;
    d->length = 0;
}

void MediaPlayer::Rewind()
{
    if (!d->open)
        return;
    if (d->useWav) {
        d->wav->setPosition(0);
        return;
    }
    d->player->pause();
    d->player->setPosition(0);
    d->reported = 0;
    d->atEnd = false;
}

qint64 MediaPlayer::Position() const
{
    if (!d->open)
        return 0;
    if (d->useWav)
        return d->wav->position();
    if (d->atEnd)
        return Length();
    return std::min(d->reported, Length());
}

void MediaPlayer::setPosition(qint64 ms)
{
    if (!d->open)
        return;
    if (d->useWav) {
        d->wav->setPosition(ms);
        return;
    }
    d->player->pause();
    d->atEnd = false;
    d->reported = std::clamp<qint64>(ms, 0, Length());
    d->player->setPosition(d->reported);
}

qint64 MediaPlayer::Length() const
{
    return d->open ? d->length : 0;
}

MediaPlayer::Mode MediaPlayer::mode() const
{
    if (d->recorder->isRecording())
        return Mode::Recording;
    if (!d->open)
        return Mode::NotOpen;
    if (d->useWav)
        return d->wav->isPlaying() ? Mode::Playing : Mode::Stopped;
    if (d->player->playbackState() == QMediaPlayer::PlayingState && !d->atEnd)
        return Mode::Playing;
    return Mode::Stopped;
}

bool MediaPlayer::isOpen() const
{
    return d->open || d->recorder->isRecording();
}

void MediaPlayer::StartRecording()
{
    if (d->open)
        Close();
    if (d->fileName.isEmpty())
        throw EAudioError(QStringLiteral("Не задан файл для записи"));
    d->recorder->StartAnswerRecording(d->fileName);
}

void MediaPlayer::Save()
{
    if (d->recorder->isRecording())
        d->recorder->StopAnswerRecording();
    // The sound check's own recording: short, and no exam clock runs here.
    d->recorder->waitComplete();
    QString why;
    if (!ReadWavInfo(d->fileName, &why))
        throw EAudioError(QStringLiteral("Не удалось сохранить запись %1: %2")
                              .arg(QDir::toNativeSeparators(d->fileName), why));
}

// The name given here does not replace the stored one, so a later Open still uses the name from
// setFileName.
bool MediaPlayer::CreateNewWave(const QString &fileName)
{
    if (QFileInfo::exists(fileName))
        QFile::remove(fileName);
    Close();
    return CreateNewWaveFile(fileName);
}

QMediaPlayer *MediaPlayer::backend() const
{
    return d->player;
}

AnswerRecorder *MediaPlayer::recorder() const
{
    return d->recorder;
}

// ---- prompts ----

namespace {
QString joinRoot(const QString &rootDir, const QString &relativeName)
{
    const QString rel = WithForwardSlashes(relativeName);
    const QString root = WithForwardSlashes(rootDir);
    return (rel.startsWith(QLatin1Char('/')) ? root : WithTrailingSlash(root)) + rel;
}

bool writeBeep(const QString &path)
{
    // 150 ms of 880 Hz at half scale, with 10 ms fades.
    constexpr int rate = CaptureStream::SampleRate;
    const int frames = rate * 150 / 1000;
    const int fade = rate / 100;
    std::vector<qint16> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // Of the 6615 samples, 441 belong to each fade: the factor climbs from 0 at i = 0 to 0.5
        // at i = 441, and is down to 0.5 / 441 at the last sample. An abrupt start or end would
        // click.
        double a = 0.5;
        if (i < fade)
            a *= double(i) / fade;
        if (frames - i < fade)
            a *= double(frames - i) / fade;
        s[size_t(i)] = qint16(std::lround(a * 32767 * std::sin(2 * M_PI * 880.0 * i / rate)));
    }
    WavWriter w;
    return w.open(path, rate) && w.write(s.data(), qint64(s.size() * 2)) && w.close();
}
} // namespace

struct PromptPlayer::Impl
{
    // Prompts are the station's own WAV files: they play through our own
    // reader on the sound system directly; anything else through the
    // media back-end, made for the first such file (a player of its own
    // holds a decoder pipeline and a sound server connection all the time).
    WavPlayback *wav = nullptr;
    QMediaPlayer *player = nullptr;
    QAudioOutput *output = nullptr;
    QString tmpDir;
    QString current;
};

PromptPlayer::PromptPlayer(const QString &tmpDir, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->tmpDir = tmpDir;
    d->wav = new WavPlayback(this);
}

PromptPlayer::~PromptPlayer()
{
    stop();
}

QString PromptPlayer::beepFile() const
{
    return WithTrailingSlash(d->tmpDir) + QStringLiteral("beep.wav");
}

void PromptPlayer::PlayPrompt(const QString &rootDir, const QString &relativeName)
{
    QString path = joinRoot(rootDir, relativeName);
    if (!QFileInfo(path).isFile()) {
        path = beepFile();
        if (!QFileInfo(path).isFile() && !writeBeep(path))
            return; // nothing to play; prompts report nothing
    }
    // The prompt still sounding is cut off.
    stop();
    d->current = path;
    if (d->wav->open(path)) {
        d->wav->play();
        return;
    }
    if (!anyOutput())
        return; // no speakers: a prompt is not kept for later
    if (!d->player) {
        d->player = new QMediaPlayer(this);
        d->output = new QAudioOutput(this);
        d->player->setAudioOutput(d->output);
    }
    d->player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    d->player->play();
}

void PromptPlayer::stop()
{
    d->wav->close();
    if (d->player && d->player->playbackState() != QMediaPlayer::StoppedState)
        d->player->stop();
}

bool PromptPlayer::isPlaying() const
{
    return d->wav->isPlaying() || (d->player && d->player->playbackState() == QMediaPlayer::PlayingState);
}

QString PromptPlayer::currentFile() const
{
    return d->current;
}
