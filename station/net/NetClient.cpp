#include "NetClient.h"

#include "BuildSettings.h"
#include "IniFile.h"
#include "ProtectedPassword.h"

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace {

const QString kOptions = QStringLiteral("options");

// A CA file bigger than this is not a certificate bundle.
constexpr qint64 kMaxCaFileBytes = 4 * 1024 * 1024;

} // namespace

// A GET sent behind the one being waited for; what it has received so far
// is counted until a getInPieces takes it up.
struct NetClient::Ahead {
    QUrl url;
    qint64 maxBytes = 0;
    QPointer<QNetworkReply> reply;
    qint64 received = 0;
    QObject scope; // ends the counting
};

NetClient::Operation::Operation(NetClient *client) : m_client(client)
{
    if (m_client && !m_client->m_options) {
        m_client->m_options = std::make_unique<IniDocument>(m_client->m_settingsFile);
        ++m_client->m_settingsReads;
        m_owner = true;
    }
}

NetClient::Operation::~Operation()
{
    if (m_owner) {
        m_client->dropAhead();
        m_client->m_options.reset();
        m_client->m_tls.reset();
    }
}

QString NetClient::readOption(const QString &key, const QString &def) const
{
    if (m_options)
        return m_options->readString(kOptions, key, def);
    ++m_settingsReads;
    return IniReadString(m_settingsFile, kOptions, key, def);
}

int NetClient::readOptionInteger(const QString &key, int def) const
{
    if (m_options)
        return m_options->readInteger(kOptions, key, def);
    ++m_settingsReads;
    return IniReadInteger(m_settingsFile, kOptions, key, def);
}

NetClient::NetClient(const QString &settingsFile, QObject *parent)
    : QObject(parent), m_settingsFile(settingsFile), m_nam(new QNetworkAccessManager(this)),
      m_referer(QString::fromUtf8(VEMLO_REFERER))
{
    // Cookies are kept for the lifetime of the client; redirections are
    // handed back to the caller, never followed.
    m_nam->setCookieJar(new QNetworkCookieJar(m_nam));
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_nam->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // Servers asking for credentials get none: Basic authentication towards
    // servers is off. The proxy's credentials are set on the proxy itself.
    connect(m_nam, &QNetworkAccessManager::authenticationRequired, this,
            [](QNetworkReply *, QAuthenticator *) {});
}

NetClient::~NetClient()
{
    dropAhead();
}

void NetClient::CheckProxy()
{
    Operation op(this);
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    if (readOption(QStringLiteral("ProxyCon"), QStringLiteral("False")) ==
        QLatin1String("True")) {
        const QString host =
            readOption(QStringLiteral("ProxyIP"), QStringLiteral("127.0.0.1"));
        const int port =
            readOptionInteger(QStringLiteral("ProxyPort"), 3128);
        // An empty address means no proxy, as the designed client behaves.
        if (!host.trimmed().isEmpty()) {
            proxy = QNetworkProxy(QNetworkProxy::HttpProxy, host.trimmed(),
                                  static_cast<quint16>(port > 0 && port < 65536 ? port : 0));
            // Capabilities: tunnel HTTPS through CONNECT, plain HTTP as a proxy
            // request; no caching by the proxy layer.
            if (readOption(QStringLiteral("ProxyAuth"), QStringLiteral("False")) ==
                QLatin1String("True")) {
                proxy.setUser(readOption(QStringLiteral("ProxyLogin"), QString()));
                proxy.setPassword(UnprotectPassword(
                    readOption(QStringLiteral("ProxyPassword"), QString())));
            }
        }
    }
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(int(proxy.type()))
                            .arg(proxy.hostName())
                            .arg(proxy.port())
                            .arg(proxy.user(), proxy.password());
    if (key != m_appliedProxyKey) {
        // New proxy or credentials: forget pooled connections and cached
        // proxy credentials so the new ones are really used.
        m_nam->clearAccessCache();
        m_appliedProxyKey = key;
    }
    m_nam->setProxy(proxy);
}

QNetworkProxy NetClient::proxy() const
{
    return m_nam->proxy();
}

bool NetClient::NetChecking()
{
    Operation op(this);
    CheckProxy();
    QNetworkRequest request(probeUrl());
    const NetResult r = run(request, "GET", QByteArray(), 1024 * 1024, m_probeTimeoutMs, true);
    return r.ok;
}

void NetClient::SetContentServerHeaders()
{
    m_contentHeaders = true;
}

QList<QPair<QByteArray, QByteArray>> NetClient::requestHeaders() const
{
    QList<QPair<QByteArray, QByteArray>> h;
    auto add = [&h](const QByteArray &name, const QByteArray &value) { h.append(qMakePair(name, value)); };
    const QByteArray accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    if (!m_contentHeaders) {
        add("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
        add("Accept", accept);
        return h;
    }
    add("User-Agent", "Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.9.0.10) "
                      "Gecko/2009042316 Firefox/3.0.10");
    add("Accept", accept);
    add("Accept-Language", "ru,en-us;q=0.7,en;q=0.3");
    add("Accept-Charset", "utf-8;q=0.7,*;q=0.7");
    add("Referer", m_referer.toUtf8());
    return h;
}

QUrl NetClient::contentUrl(const QString &path) const
{
    QString base = readOption(QStringLiteral("ContentServer"), QString()).trimmed();
    if (base.isEmpty())
        base = QString::fromUtf8(VEMLO_CONTENT_SERVER_URL);
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + path);
}

QUrl NetClient::probeUrl() const
{
    QString base = readOption(QStringLiteral("ProbeServer"), QString()).trimmed();
    if (base.isEmpty())
        base = QString::fromUtf8(VEMLO_PROBE_URL);
    QUrl url(base);
    url.setPath(QStringLiteral("/"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QString NetClient::login() const
{
    return readOption(QStringLiteral("Login"), QString());
}

QByteArray NetClient::encodeForm(const QList<QPair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &f : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second);
    }
    return out;
}

void NetClient::prepare(QNetworkRequest &request) const
{
    for (const auto &h : requestHeaders())
        request.setRawHeader(h.first, h.second);
    // Answers come as the server stores them. Left to itself, Qt asks for
    // gzip, deflate and br, and a server then compresses every text answer
    // (the pack list) before the first byte leaves, which on a fast line
    // costs more than it saves; the pack bodies are not text and are not
    // compressed anyway. With the header set, Qt also leaves the bytes as
    // they came, so the Content-Length check below counts what was sent.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A plain request (the connectivity probe) needs no TLS: the TLS library
    // is loaded and the certificate store read only for the first secure one.
    if (request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return;

    // Built once per operation: the system store and the extra CA file are
    // read and parsed once, not for every request.
    if (!m_options || !m_tls) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        const QString caFile = readOption(QStringLiteral("CaCertificates"), QString()).trimmed();
        if (!caFile.isEmpty()) {
            QFile f(caFile);
            if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxCaFileBytes) {
                QList<QSslCertificate> cas = tls.caCertificates();
                cas += QSslCertificate::fromData(f.readAll(), QSsl::Pem);
                tls.setCaCertificates(cas);
            }
        }
        m_tls = std::make_unique<QSslConfiguration>(tls);
    }
    request.setSslConfiguration(*m_tls);
    if (!m_options)
        m_tls.reset();
}

NetResult NetClient::get(const QUrl &url, qint64 maxBytes)
{
    return run(QNetworkRequest(url), "GET", QByteArray(), maxBytes, 0, false);
}

NetResult NetClient::getInPieces(const QUrl &url, qint64 maxBytes,
                                 const std::function<void(const QByteArray &)> &onPiece,
                                 const QUrl &next)
{
    return run(QNetworkRequest(url), "GET", QByteArray(), maxBytes, 0, false,
               [&onPiece](const QByteArray &piece) {
                   onPiece(piece);
                   return true;
               },
               true, next);
}

QNetworkRequest NetClient::getIntoMemory(const QUrl &url, qint64 maxBytes, bool pipelined) const
{
    QNetworkRequest request(url);
    prepare(request);
    if (maxBytes > 0) {
        // A body kept in memory is received into one buffer of its
        // Content-Length, which the network thread fills and this thread
        // reads, instead of being passed over piece by piece (Qt does so
        // by itself only up to 128 KB).
        request.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute, maxBytes);
    }
    // Qt sends a request behind another only when both allow it, only
    // behind a GET, and only on a connection whose server has answered
    // as HTTP/1.1 with the connection kept; otherwise the request goes on a
    // connection of its own, as without pipelining.
    if (pipelined)
        request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
    return request;
}

void NetClient::sendAhead(const QUrl &url, qint64 maxBytes)
{
    dropAhead();
    auto ahead = std::make_unique<Ahead>();
    ahead->url = url;
    ahead->maxBytes = maxBytes;
    ahead->reply = m_nam->get(getIntoMemory(url, maxBytes, true));
    ++m_requests;
    Ahead *a = ahead.get();
    connect(a->reply, &QNetworkReply::downloadProgress, &a->scope,
            [a](qint64 now, qint64) { a->received = now; });
    m_ahead = std::move(ahead);
}

void NetClient::dropAhead()
{
    if (!m_ahead)
        return;
    if (QNetworkReply *reply = m_ahead->reply) {
        reply->abort();
        reply->deleteLater();
    }
    m_ahead.reset();
}

NetResult NetClient::getToFile(const QUrl &url, const QString &path, qint64 maxBytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        NetResult r;
        r.failure = NetResult::Failure::Network;
        r.error = QStringLiteral("cannot write %1").arg(path);
        return r;
    }
    // The temporary file is the caller's private copy until it is complete.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    NetResult r = run(QNetworkRequest(url), "GET", QByteArray(), maxBytes, 0, false,
                      [&out](const QByteArray &piece) { return out.write(piece) == piece.size(); });
    if (!r.ok) {
        out.cancelWriting();
        return r;
    }
    if (!out.commit()) {
        r.ok = false;
        r.failure = NetResult::Failure::Network;
        r.error = QStringLiteral("cannot write %1").arg(path);
    }
    return r;
}

NetResult NetClient::postForm(const QUrl &url, const QList<QPair<QString, QString>> &fields,
                              qint64 maxBytes)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    return run(request, "POST", encodeForm(fields), maxBytes, 0, false);
}

NetResult NetClient::run(QNetworkRequest request, const QByteArray &verb, const QByteArray &body,
                         qint64 maxBytes, int wholeTimeoutMs, bool acceptRedirect,
                         const std::function<bool(const QByteArray &)> &sink, bool keepBody,
                         const QUrl &next)
{
    Operation op(this);
    NetResult result;
    qint64 received = 0; // body bytes so far
    QNetworkReply *reply = nullptr;
    bool sentAhead = false;
    const bool intoMemory = verb == "GET" && sink && keepBody; // as getInPieces asks
    if (intoMemory && m_ahead && m_ahead->reply && m_ahead->url == request.url() && m_ahead->maxBytes == maxBytes) {
        // Sent ahead behind the previous request: its answer, and what of
        // it has come, is this one's.
        reply = m_ahead->reply;
        received = m_ahead->received;
        sentAhead = true;
        m_ahead.reset();
    } else {
        dropAhead();
        if (intoMemory) {
            request = getIntoMemory(request.url(), maxBytes, !next.isEmpty());
        } else {
            prepare(request);
            if (maxBytes > 0 && !sink)
                request.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute, maxBytes);
        }
        ++m_requests;
        reply = verb == "POST" ? m_nam->post(request, body) : m_nam->get(request);
    }

    enum class Cut { None, Timeout, Slow, TooLarge, Write };
    Cut cut = Cut::None;
    QEventLoop loop;
    QTimer idle;   // no data for transferTimeout
    QTimer whole;  // the probe's overall limit
    QTimer speed;  // the low-speed rule
    idle.setSingleShot(true);
    whole.setSingleShot(true);
    QPointer<QNetworkReply> guard(reply);
    QObject scope; // ends every connection below when this call returns
    auto abortWith = [&](Cut why) {
        if (cut == Cut::None)
            cut = why;
        if (guard && guard->isRunning())
            guard->abort();
    };
    qint64 windowBytes = 0;   // bytes since the low-speed window began
    QElapsedTimer window;
    window.start();
    connect(&idle, &QTimer::timeout, &scope, [&] { abortWith(Cut::Timeout); });
    connect(&whole, &QTimer::timeout, &scope, [&] { abortWith(Cut::Timeout); });
    connect(&speed, &QTimer::timeout, &scope, [&] {
        const qint64 elapsed = window.elapsed();
        if (windowBytes * 1000 >= qint64(m_lowSpeedBytes) * elapsed) {
            window.restart(); // fast enough so far: a new window begins
            windowBytes = 0;
        } else if (elapsed >= m_lowSpeedMs) {
            abortWith(Cut::Slow);
        }
    });
    auto activity = [&] { idle.start(m_transferTimeoutMs); };
    auto drain = [&] {
        if (!sink || !guard)
            return;
        const QByteArray chunk = guard->readAll();
        if (chunk.isEmpty())
            return;
        if (keepBody)
            result.body.append(chunk);
        if (!sink(chunk))
            abortWith(Cut::Write);
    };
    connect(reply, &QNetworkReply::downloadProgress, &scope, [&](qint64 now, qint64) {
        activity();
        windowBytes += qMax<qint64>(0, now - received);
        received = now;
        if (maxBytes >= 0 && now > maxBytes)
            abortWith(Cut::TooLarge);
    });
    if (sink)
        connect(reply, &QNetworkReply::readyRead, &scope, drain);
    connect(reply, &QNetworkReply::uploadProgress, &scope, [&](qint64, qint64) { activity(); });
    const auto answerBegins = [&] {
        activity();
        const QVariant len = guard->header(QNetworkRequest::ContentLengthHeader);
        if (maxBytes >= 0 && len.isValid() && len.toLongLong() > maxBytes)
            abortWith(Cut::TooLarge);
        else if (keepBody && len.isValid() && len.toLongLong() > 0)
            result.body.reserve(qsizetype(len.toLongLong()));
        const int status = guard->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!next.isEmpty() && !m_ahead && cut == Cut::None && status >= 200 && status < 300)
            sendAhead(next, maxBytes);
    };
    connect(reply, &QNetworkReply::metaDataChanged, &scope, answerBegins);
    connect(reply, &QNetworkReply::finished, &scope, [&] { loop.quit(); });
    // A request sent ahead may have begun its answer already.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        answerBegins();
    if (reply->bytesAvailable() > 0)
        drain();
    activity();
    if (wholeTimeoutMs > 0)
        whole.start(wholeTimeoutMs);
    if (m_lowSpeedBytes > 0 && m_lowSpeedMs > 0)
        speed.start(qBound(50, m_lowSpeedMs / 10, 1000));
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    idle.stop();
    whole.stop();
    speed.stop();

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError err = reply->error();
    if (sentAhead && cut == Cut::None && err != QNetworkReply::NoError && result.status == 0 && received == 0) {
        // Sent ahead, it went down with the connection it waited on (the
        // one the answer before it broke off) before its own answer began:
        // it was never answered, and is made now as any request is.
        reply->deleteLater();
        return run(QNetworkRequest(request.url()), verb, body, maxBytes, wholeTimeoutMs, acceptRedirect, sink,
                   keepBody, next);
    }
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (cut == Cut::Timeout) {
        result.failure = NetResult::Failure::Timeout;
        result.error = QStringLiteral("time-out");
    } else if (cut == Cut::Slow) {
        result.failure = NetResult::Failure::Timeout;
        result.error = QStringLiteral("slower than %1 bytes a second for %2 ms")
                           .arg(m_lowSpeedBytes)
                           .arg(m_lowSpeedMs);
    } else if (cut == Cut::TooLarge) {
        result.failure = NetResult::Failure::TooLarge;
        result.error = QStringLiteral("answer larger than %1 bytes").arg(maxBytes);
    } else if (cut == Cut::Write) {
        result.failure = NetResult::Failure::Network;
        result.error = QStringLiteral("cannot write the answer to disk");
    } else if (err == QNetworkReply::SslHandshakeFailedError) {
        result.failure = NetResult::Failure::Tls;
        result.error = reply->errorString();
    } else if (result.status >= 400 || (err != QNetworkReply::NoError && result.status >= 300)) {
        result.failure = NetResult::Failure::Status;
        result.error = QStringLiteral("status %1").arg(result.status);
    } else if (err != QNetworkReply::NoError) {
        // An answer had begun: the server broke it off.
        const bool begun = result.status > 0 || received > 0;
        result.failure = begun || err == QNetworkReply::RemoteHostClosedError
                             ? NetResult::Failure::Cut
                             : NetResult::Failure::Network;
        result.error = reply->errorString();
    } else if (result.status >= 300 && !acceptRedirect) {
        result.failure = NetResult::Failure::Status;
        result.error = QStringLiteral("redirection %1 not followed").arg(result.status);
    } else if (result.status == 0) {
        result.failure = NetResult::Failure::Network;
        result.error = QStringLiteral("no answer");
    } else {
        qint64 size = 0;
        if (sink) {
            drain();
            size = keepBody ? result.body.size() : received;
        } else {
            result.body = reply->readAll();
            size = result.body.size();
        }
        if (maxBytes >= 0 && size > maxBytes) {
            result.body.clear();
            result.failure = NetResult::Failure::TooLarge;
            result.error = QStringLiteral("answer larger than %1 bytes").arg(maxBytes);
        } else if (cut == Cut::Write) {
            result.failure = NetResult::Failure::Network;
            result.error = QStringLiteral("cannot write the answer to disk");
        } else if (announced.isValid() && size != announced.toLongLong()) {
            // A clean close before the announced length is still a cut.
            result.body.clear();
            result.failure = NetResult::Failure::Cut;
            result.error = QStringLiteral("%1 of %2 announced bytes").arg(size).arg(announced.toLongLong());
        } else {
            result.ok = true;
        }
    }
    if (!result.ok)
        result.body.clear(); // what came of a failed answer is never passed on
    reply->deleteLater();
    return result;
}
