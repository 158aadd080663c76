#pragma once
// The answers' recordings over AnswerRecorder, and what the student is told
// when an answer cannot be recorded as it should.

#include "AnswerRecording.h"

class AnswerRecorder;
class CaptureStream;
class MainWindow;
class PlaybackController;

class StationRecording final : public AnswerRecording {
public:
    // The answers are recorded from `capture`.
    StationRecording(MainWindow &window, CaptureStream &capture);

    // The finish page's answer rows play the answers and take their lengths
    // once the files are complete.
    void attachPlayback(PlaybackController &playback);
    // An answer still being completed is finished now; the recorder goes.
    // Nothing may be recorded after this.
    void finish();

    void start(const QString &wavFile) override;
    void stop() override;
    void measure(const QString &wavFile, QObject *context,
                 std::function<void(std::optional<speech::AnswerFigures>)> done) override;
    qint64 lengthMs(const QString &wavFile) override;

private:
    MainWindow &m_window;
    PlaybackController *m_playback = nullptr;
    AnswerRecorder *m_recorder = nullptr; // a child of the window until finish()
};
