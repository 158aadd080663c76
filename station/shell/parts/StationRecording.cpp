#include "StationRecording.h"

#include "AnswerRecorder.h"
#include "AudioErrors.h"
#include "Main.h"
#include "PlaybackPages.h"
#include "WavFile.h"

#include <QRegularExpression>

namespace {

int AnswerNumber(const QString &file)
{
    static const QRegularExpression re(QStringLiteral("Answer(\\d+)\\.wav$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(file);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

StationRecording::StationRecording(MainWindow &window, CaptureStream &capture)
    : m_window(window), m_recorder(new AnswerRecorder(capture, &window))
{}

void StationRecording::attachPlayback(PlaybackController &playback)
{
    m_playback = &playback;
    playback.setAnswerRecorder(m_recorder);
    MainWindow &f = m_window;
    AnswerRecorder &rec = *m_recorder;
    PlaybackController &pc = playback;
    // What the student is told when an answer cannot be recorded as it should.
    QObject::connect(&rec, &AnswerRecorder::writeFailedAt, &f,
                     [&f](const QString &file, const QString &reason, qint64 savedMs) {
                         const QString text =
                             QStringLiteral("Не удалось записать ответ %1: %2. Сохранено %3.")
                                 .arg(AnswerNumber(file))
                                 .arg(reason, AnswerRecorder::savedText(savedMs));
                         f.showRecordingNote(text);
                         f.showRecordingProblem(text);
                     });
    QObject::connect(&rec, &AnswerRecorder::microphoneLost, &f, [&f](const QString &file, qint64 savedMs) {
        const QString text = QStringLiteral("Микрофон отключён. Запись ответа %1 остановлена. Сохранено %2.")
                                 .arg(AnswerNumber(file))
                                 .arg(AnswerRecorder::savedText(savedMs));
        f.showRecordingNote(text);
        f.showRecordingProblem(text);
    });
    QObject::connect(&rec, &AnswerRecorder::inputMoved, &f, [&f](const QString &description) {
        f.showRecordingNote(
            QStringLiteral("Микрофон сменился: запись идёт с устройства «%1».").arg(description));
    });
    QObject::connect(&rec, &AnswerRecorder::recordingChanged, &f, [&f](bool recording) {
        if (recording)
            f.showRecordingNote(QString());
    });
    QObject::connect(&rec, &AnswerRecorder::recordingFinished, &f, [&f, &pc](const QString &file) {
        if (f.currentPage() != PageFinish)
            return;
        try {
            pc.SetAnswerLength(AnswerNumber(file), GetWaveLength(file));
        } catch (const EAudioError &) {
            // the row keeps the length shown at the finish
        }
    });
}

void StationRecording::finish()
{
    if (m_playback)
        m_playback->setAnswerRecorder(nullptr);
    delete m_recorder;
    m_recorder = nullptr;
}

void StationRecording::start(const QString &wavFile)
{
    m_recorder->StartAnswerRecording(wavFile);
}

void StationRecording::stop()
{
    m_recorder->StopAnswerRecording();
}

// The live figures of an answer are final once its file is complete.
void StationRecording::measure(const QString &wavFile, QObject *context,
                               std::function<void(std::optional<speech::AnswerFigures>)> done)
{
    AnswerRecorder *rec = m_recorder;
    rec->whenComplete(wavFile, context ? context : rec,
                      [rec, wavFile, done] { done(rec->speechFigures(wavFile)); });
}

// An answer still being completed has its length known from the stop; the
// row is corrected if the file turns out shorter.
qint64 StationRecording::lengthMs(const QString &wavFile)
{
    const qint64 planned = m_recorder->finalLengthMs(wavFile);
    return planned >= 0 ? planned : GetWaveLength(wavFile);
}
