#pragma once
// One request of the network client, from the moment it is sent until its
// answer is judged: a reply object that emits finished() once, with the
// outcome, and then deletes itself. Nothing waits for it: the caller goes on
// and takes up the outcome in its slot.
//
// Nothing stays open without end: the request gives up after wholeTimeoutMs
// (the probe), after idleTimeoutMs without data, or when it stays slower
// than lowSpeedBytes a second for lowSpeedMs (curl's --speed-limit and
// --speed-time rule); a body larger than maxBytes is cut off, and a body
// shorter than its Content-Length is a failure (Cut), never a success.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QNetworkReply;
class QSaveFile;

struct NetResult {
    enum class Failure {
        None,
        Network,  // no connection, proxy refused
        Cut,      // the server broke off the answer (reset, closed early,
                  // fewer bytes than its Content-Length)
        Tls,      // the server's certificate did not verify
        Timeout,  // no data for too long (or the probe took too long)
        Status,   // the server answered with an error status
        TooLarge, // the body exceeded the caller's limit
    };
    bool ok = false;
    int status = 0;  // HTTP status, 0 when there was no answer
    QByteArray body; // empty when the body went to a file, or on failure
    Failure failure = Failure::None;
    QString error; // English description for logs and tests
};

class NetRequest : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxBytes = -1;   // < 0: no limit
        int wholeTimeoutMs = 0; // 0: none
        int idleTimeoutMs = 30000;
        int lowSpeedBytes = 0; // 0: the rule is off
        int lowSpeedMs = 0;
        bool acceptRedirect = false;
    };

    // Takes over reply. With file, the body goes there as it arrives and
    // the file is committed only when the whole body has come.
    NetRequest(QNetworkReply *reply, const Limits &limits, std::unique_ptr<QSaveFile> file, QObject *parent);
    ~NetRequest() override;

    bool isFinished() const { return m_done; }
    const NetResult &result() const { return m_result; }
    // Stops the request; finished() follows with its failure.
    void abort();

signals:
    // Once, when the outcome is known; the request is deleted afterwards.
    void finished(const NetResult &result);

private:
    enum class Cut { None, Timeout, Slow, TooLarge, Write };
    void abortWith(Cut why);
    void answerBegins();
    void progress(qint64 received);
    void drain();
    void speedTick();
    void done();
    NetResult judge();

    QPointer<QNetworkReply> m_reply;
    Limits m_limits;
    std::unique_ptr<QSaveFile> m_file;
    NetResult m_result;
    Cut m_cut = Cut::None;
    qint64 m_received = 0;    // body bytes so far
    qint64 m_windowBytes = 0; // since the low-speed window began
    QElapsedTimer m_window;
    QTimer m_idle, m_whole, m_speed;
    bool m_done = false;
};
