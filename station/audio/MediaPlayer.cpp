/*
 * Plays one media file at a time, records through an AnswerRecorder it creates, and sounds short
 * prompts on a separate player. MediaPlayer wants a file name, then Open, then Play; the flags
 * open and atEnd, together with the length taken from the file, decide what Position, Length and
 * mode report. Playback and recording give way to each other: Open and Close end a running
 * recording, and StartRecording drops the open file. PromptPlayer is simpler: a new prompt cuts
 * off the old one, and a beep replaces a missing file.
 */
#include "MediaPlayer.h"

#include "AnswerRecorder.h"
#include "AudioErrors.h"
#include "CaptureStream.h"
#include "MediaLength.h"
#include "WavFile.h"

#include <QAudioOutput>
#include <QDir>
#include <QFileInfo>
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
    QString fileName;
    bool open = false;
    bool atEnd = false;
    qint64 length = 0;
};

MediaPlayer::MediaPlayer(QObject *parent) : QObject(parent), d(new Impl)
{
    d->player = new QMediaPlayer(this);
    d->output = new QAudioOutput(this);
    d->player->setAudioOutput(d->output);
    d->recorder = new AnswerRecorder(this);
    // The end of the file, and a file the decoder gives up on, both count
    // as the end: Position then equals Length and the callers stop.
    connect(d->player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia)
            d->atEnd = true;
    });
    connect(d->player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error e, const QString &) {
        if (e != QMediaPlayer::NoError && d->open)
            d->atEnd = true;
    });
}

MediaPlayer::~MediaPlayer()
{
    d->recorder->StopAnswerRecording();
    // The player is stopped while d still exists, because a status signal it raises would reach a
    // handler that writes to d.
    d->player->stop();
    delete d;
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
    // Cleared before setSource, so that an InvalidMedia status reported during loading is not
    // wiped out again.
    d->atEnd = false;
    d->length = *length;
    d->player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    d->open = true;
}

void MediaPlayer::Play()
{
    if (!d->open)
        return;
    if (d->atEnd) {
        d->player->setPosition(0);
        d->atEnd = false;
    }
    d->player->play();
}

void MediaPlayer::Stop()
{
    if (d->recorder->isRecording()) {
        d->recorder->StopAnswerRecording();
        return;
    }
    // Paused rather than stopped, so the position survives and the next Play goes on from there;
    // only after the end does Play start again from 0.
    if (d->open && d->player->playbackState() == QMediaPlayer::PlayingState)
        d->player->pause();
}

void MediaPlayer::Close()
{
    if (d->recorder->isRecording())
        d->recorder->StopAnswerRecording();
    if (d->open || !d->player->source().isEmpty()) {
        d->player->stop();
        d->player->setSource(QUrl());
    }
    // The file name is kept, so Open can follow without setting it again.
    d->open = false;
    d->atEnd = false;
    d->length = 0;
}

void MediaPlayer::Rewind()
{
    if (!d->open)
        return;
    d->player->pause();
    d->player->setPosition(0);
    d->atEnd = false;
}

qint64 MediaPlayer::Position() const
{
    if (!d->open)
        return 0;
    if (d->atEnd)
        return Length();
    // The player's position may run past the length read from the file: with a length of 60003, a
    // position of 60010 is reported as 60003.
    return std::min(d->player->position(), Length());
}

// Leaves the file paused, so the caller must call Play to go on. Clearing atEnd lets Position
// report the new place instead of the full length.
void MediaPlayer::setPosition(qint64 ms)
{
    if (!d->open)
        return;
    d->player->pause();
    d->atEnd = false;
    d->player->setPosition(std::clamp<qint64>(ms, 0, Length()));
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
    // Once atEnd is set the mode is Stopped, even if the player still reports that it is playing.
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
    // The file is let go before the name is checked, so the player ends up closed even when an
    // empty name makes this throw.
    if (d->open) {
        d->player->stop();
        d->player->setSource(QUrl());
        d->open = false;
    }
    if (d->fileName.isEmpty())
        throw EAudioError(QStringLiteral("Не задан файл для записи"));
    d->recorder->StartAnswerRecording(d->fileName);
}

// Copies nothing: it ends a running recording and reads the WAV header back, so a file that cannot
// be used shows up here as an exception.
void MediaPlayer::Save()
{
    if (d->recorder->isRecording())
        d->recorder->StopAnswerRecording();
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
// Turns backslashes into slashes and adds one between the parts when neither brings it: root
// C:\Exam and name snd\a.wav give C:/Exam/snd/a.wav. An empty root gets no slash, since that would
// make a relative name absolute.
QString joinRoot(const QString &rootDir, const QString &relativeName)
{
    QString rel = relativeName;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString root = rootDir;
    root.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')) && !rel.startsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + rel;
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
    QMediaPlayer *player = nullptr;
    QAudioOutput *output = nullptr;
    QString tmpDir;
    QString current;
};

PromptPlayer::PromptPlayer(const QString &tmpDir, QObject *parent) : QObject(parent), d(new Impl)
{
    d->tmpDir = tmpDir;
    d->player = new QMediaPlayer(this);
    d->output = new QAudioOutput(this);
    d->player->setAudioOutput(d->output);
}

PromptPlayer::~PromptPlayer()
{
    d->player->stop();
    delete d;
}

QString PromptPlayer::beepFile() const
{
    QString dir = d->tmpDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("beep.wav");
}

void PromptPlayer::PlayPrompt(const QString &rootDir, const QString &relativeName)
{
    QString path = joinRoot(rootDir, relativeName);
    if (!QFileInfo(path).isFile()) {
        path = beepFile();
        // The beep is written when first needed and reused as long as the file exists.
        if (!QFileInfo(path).isFile() && !writeBeep(path))
            return; // nothing to play; prompts report nothing
    }
    // The prompt still sounding is cut off.
    d->player->stop();
    // Holds what is really played: after a fallback currentFile returns the beep's path, and stop
    // does not clear it.
    d->current = path;
    d->player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    d->player->play();
}

void PromptPlayer::stop()
{
    d->player->stop();
}

bool PromptPlayer::isPlaying() const
{
    return d->player->playbackState() == QMediaPlayer::PlayingState;
}

QString PromptPlayer::currentFile() const
{
    return d->current;
}
