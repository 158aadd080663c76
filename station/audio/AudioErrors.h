#pragma once
// Errors raised by the audio layer. The text is what the user sees in the
// error box; what() carries the same text in UTF-8.

#include <QString>
#include <stdexcept>

class EAudioError : public std::runtime_error
{
public:
    explicit EAudioError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Raised by the wave-length routines with "Open Failed", "Status Failed" or
// "Close Failed".
class EMyMCIException : public EAudioError
{
public:
    using EAudioError::EAudioError;
};
