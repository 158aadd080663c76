#pragma once
// The answers' recordings from the microphone.

#include "SpeechAnalysis.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class QObject;

class AnswerRecording {
public:
    virtual ~AnswerRecording() = default;
    virtual void start(const QString &wavFile) = 0;
    // Returns at once: the next page shows while the file is completed.
    virtual void stop() = 0;
    // Calls `done` (in `context`'s thread) with the live speech figures of
    // the answer recorded into wavFile once its file is complete; nothing
    // when the recorder measured none.
    virtual void measure(const QString &wavFile, QObject *context,
                         std::function<void(std::optional<speech::AnswerFigures>)> done) = 0;
    // Length of a WAV file in milliseconds (an answer still being completed:
    // the length it will have); throws std::exception when it cannot be opened.
    virtual qint64 lengthMs(const QString &wavFile) = 0;
};
