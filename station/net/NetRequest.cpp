#include "NetRequest.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

NetRequest::NetRequest(QNetworkReply *reply, const Limits &limits, std::unique_ptr<QSaveFile> file,
                       QObject *parent)
    : QObject(parent), m_reply(reply), m_limits(limits), m_file(std::move(file))
{
    reply->setParent(this);
    m_idle.setSingleShot(true);
    m_whole.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this] { abortWith(Cut::Timeout); });
    connect(&m_whole, &QTimer::timeout, this, [this] { abortWith(Cut::Timeout); });
    connect(&m_speed, &QTimer::timeout, this, &NetRequest::speedTick);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 now, qint64) { progress(now); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64, qint64) { m_idle.start(); });
    connect(reply, &QNetworkReply::metaDataChanged, this, &NetRequest::answerBegins);
    if (m_file)
        connect(reply, &QNetworkReply::readyRead, this, &NetRequest::drain);
    connect(reply, &QNetworkReply::finished, this, &NetRequest::done);
    m_window.start();
    m_idle.setInterval(m_limits.idleTimeoutMs);
    m_idle.start();
    if (m_limits.wholeTimeoutMs > 0)
        m_whole.start(m_limits.wholeTimeoutMs);
    if (m_limits.lowSpeedBytes > 0 && m_limits.lowSpeedMs > 0)
        m_speed.start(qBound(50, m_limits.lowSpeedMs / 10, 1000));
}

NetRequest::~NetRequest()
{
    if (m_reply && m_reply->isRunning()) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_file)
        m_file->cancelWriting();
}

void NetRequest::abort()
{
    abortWith(Cut::Timeout);
}

void NetRequest::abortWith(Cut why)
{
    if (m_cut == Cut::None)
        m_cut = why;
    if (m_reply && m_reply->isRunning())
        m_reply->abort(); // finished() follows
}

void NetRequest::answerBegins()
{
    m_idle.start();
    const QVariant len = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (m_limits.maxBytes >= 0 && len.isValid() && len.toLongLong() > m_limits.maxBytes)
        abortWith(Cut::TooLarge);
}

void NetRequest::progress(qint64 received)
{
    m_idle.start();
    m_windowBytes += qMax<qint64>(0, received - m_received);
    m_received = received;
    if (m_limits.maxBytes >= 0 && received > m_limits.maxBytes)
        abortWith(Cut::TooLarge);
}

void NetRequest::drain()
{
    if (!m_reply || !m_file)
        return;
    const QByteArray chunk = m_reply->readAll();
    if (!chunk.isEmpty() && m_file->write(chunk) != chunk.size())
        abortWith(Cut::Write);
}

void NetRequest::speedTick()
{
    const qint64 elapsed = m_window.elapsed();
    if (m_windowBytes * 1000 >= qint64(m_limits.lowSpeedBytes) * elapsed) {
        m_window.restart(); // fast enough so far: a new window begins
        m_windowBytes = 0;
    } else if (elapsed >= m_limits.lowSpeedMs) {
        abortWith(Cut::Slow);
    }
}

void NetRequest::done()
{
    if (m_done)
        return;
    m_done = true;
    m_idle.stop();
    m_whole.stop();
    m_speed.stop();
    m_result = judge();
    if (!m_result.ok)
        m_result.body.clear(); // what came of a failed answer is never passed on
    if (m_file) {
        if (m_result.ok && !m_file->commit()) {
            m_result.ok = false;
            m_result.failure = NetResult::Failure::Network;
            m_result.error = QStringLiteral("cannot write %1").arg(m_file->fileName());
        } else if (!m_result.ok) {
            m_file->cancelWriting();
        }
        m_file.reset();
    }
    m_reply->deleteLater();
    emit finished(m_result);
    deleteLater();
}

NetResult NetRequest::judge()
{
    NetResult r;
    QNetworkReply *reply = m_reply;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError err = reply->error();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 maxBytes = m_limits.maxBytes;
    switch (m_cut) {
    case Cut::Timeout:
        r.failure = NetResult::Failure::Timeout;
        r.error = QStringLiteral("time-out");
        return r;
    case Cut::Slow:
        r.failure = NetResult::Failure::Timeout;
        r.error = QStringLiteral("slower than %1 bytes a second for %2 ms")
                      .arg(m_limits.lowSpeedBytes)
                      .arg(m_limits.lowSpeedMs);
        return r;
    case Cut::TooLarge:
        r.failure = NetResult::Failure::TooLarge;
        r.error = QStringLiteral("answer larger than %1 bytes").arg(maxBytes);
        return r;
    case Cut::Write:
        r.failure = NetResult::Failure::Network;
        r.error = QStringLiteral("cannot write the answer to disk");
        return r;
    case Cut::None:
        break;
    }
    if (err == QNetworkReply::SslHandshakeFailedError) {
        r.failure = NetResult::Failure::Tls;
        r.error = reply->errorString();
    } else if (r.status >= 400 || (err != QNetworkReply::NoError && r.status >= 300)) {
        r.failure = NetResult::Failure::Status;
        r.error = QStringLiteral("status %1").arg(r.status);
    } else if (err != QNetworkReply::NoError) {
        // An answer had begun: the server broke it off.
        const bool begun = r.status > 0 || m_received > 0;
        r.failure = begun || err == QNetworkReply::RemoteHostClosedError ? NetResult::Failure::Cut
                                                                         : NetResult::Failure::Network;
        r.error = reply->errorString();
    } else if (r.status >= 300 && !m_limits.acceptRedirect) {
        r.failure = NetResult::Failure::Status;
        r.error = QStringLiteral("redirection %1 not followed").arg(r.status);
    } else if (r.status == 0) {
        r.failure = NetResult::Failure::Network;
        r.error = QStringLiteral("no answer");
    } else {
        qint64 size = 0;
        if (m_file) {
            drain();
            size = m_received;
        } else {
            r.body = reply->readAll();
            size = r.body.size();
        }
        if (maxBytes >= 0 && size > maxBytes) {
            r.failure = NetResult::Failure::TooLarge;
            r.error = QStringLiteral("answer larger than %1 bytes").arg(maxBytes);
        } else if (m_cut == Cut::Write) {
            r.failure = NetResult::Failure::Network;
            r.error = QStringLiteral("cannot write the answer to disk");
        } else if (announced.isValid() && size != announced.toLongLong()) {
            // A clean close before the announced length is still a cut.
            r.failure = NetResult::Failure::Cut;
            r.error = QStringLiteral("%1 of %2 announced bytes").arg(size).arg(announced.toLongLong());
        } else {
            r.ok = true;
        }
    }
    return r;
}
