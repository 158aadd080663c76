/*
 * Sends HTTP GET and form POST requests and hands back a NetResult, holding the caller in a local
 * event loop until the transfer ends. get(), postForm() and the probe all go through run(), which
 * has prepare() set headers and TLS and then enforces the time and size limits. Proxy settings are
 * applied by CheckProxy(), which NetChecking() calls first; get() and postForm() use the proxy
 * applied last, so a changed setting takes effect with the next probe. Server addresses, login and
 * CA file are read from the settings file at each use.
 */
#include "NetClient.h"

#include "BuildSettings.h"
#include "Param.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QFile>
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

QString readOption(const QString &file, const QString &key, const QString &def)
{
    return IniReadString(file, kOptions, key, def);
}

} // namespace

NetClient::NetClient(const QString &settingsFile, QObject *parent)
    : QObject(parent), m_settingsFile(settingsFile), m_nam(new QNetworkAccessManager(this)),
      m_referer(QString::fromUtf8(VEMLO_REFERER))
{
    // Cookies are kept for the lifetime of the client; redirections are
    // handed back to the caller, never followed.
    m_nam->setCookieJar(new QNetworkCookieJar(m_nam));
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Starts with a direct connection, whatever proxy the application has set, until CheckProxy()
    // reads the settings.
    m_nam->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // Servers asking for credentials get none: Basic authentication towards
    // servers is off. The proxy's credentials are set on the proxy itself.
    connect(m_nam, &QNetworkAccessManager::authenticationRequired, this,
            [](QNetworkReply *, QAuthenticator *) {});
}

NetClient::~NetClient() = default;

// Builds the proxy afresh from the settings. The switches are compared with the exact text "True",
// so "true" or "1" leaves them off.
void NetClient::CheckProxy()
{
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    if (readOption(m_settingsFile, QStringLiteral("ProxyCon"), QStringLiteral("False")) ==
        QLatin1String("True")) {
        const QString host =
            readOption(m_settingsFile, QStringLiteral("ProxyIP"), QStringLiteral("127.0.0.1"));
        const int port =
            IniReadInteger(m_settingsFile, kOptions, QStringLiteral("ProxyPort"), 3128);
        // An empty address means no proxy, as the designed client behaves.
        if (!host.trimmed().isEmpty()) {
            // The range is tested before the cast, because 70000 would otherwise wrap to port
            // 4464. A port outside 1 to 65535 becomes 0.
            proxy = QNetworkProxy(QNetworkProxy::HttpProxy, host.trimmed(),
                                  static_cast<quint16>(port > 0 && port < 65536 ? port : 0));
            // Capabilities: tunnel HTTPS through CONNECT, plain HTTP as a proxy
            // request; no caching by the proxy layer.
            if (readOption(m_settingsFile, QStringLiteral("ProxyAuth"), QStringLiteral("False")) ==
                QLatin1String("True")) {
                proxy.setUser(readOption(m_settingsFile, QStringLiteral("ProxyLogin"), QString()));
                proxy.setPassword(UnprotectPassword(
                    readOption(m_settingsFile, QStringLiteral("ProxyPassword"), QString())));
            }
        }
    }
    // User and password are filled in by one arg() call, so a user name such as "a%5" stays as it
    // is; with separate calls the password would be inserted into it.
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

// Any answer below 400 counts as online, including a redirect such as 302, since it shows that the
// server can be reached; 404 or 500 does not. The body is read up to 1 MiB and dropped, and the
// whole probe has a time limit of its own.
bool NetClient::NetChecking()
{
    CheckProxy();
    QNetworkRequest request(probeUrl());
    const NetResult r = run(request, "GET", QByteArray(), 1024 * 1024, m_probeTimeoutMs, true);
    return r.ok;
}

void NetClient::SetContentServerHeaders()
{
    m_contentHeaders = true;
}

// Gives the short set until SetContentServerHeaders() has been called and the browser-like set
// with language, charset and referer afterwards. Probes made after the switch carry the longer set
// too.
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
    QString base = readOption(m_settingsFile, QStringLiteral("ContentServer"), QString()).trimmed();
    if (base.isEmpty())
        base = QString::fromUtf8(VEMLO_CONTENT_SERVER_URL);
    // The path brings its own leading slash, so those at the end of the base go: "srv/files//" and
    // "/a.vrf" give "srv/files/a.vrf".
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + path);
}

QUrl NetClient::probeUrl() const
{
    QString base = readOption(m_settingsFile, QStringLiteral("ProbeServer"), QString()).trimmed();
    if (base.isEmpty())
        base = QString::fromUtf8(VEMLO_PROBE_URL);
    QUrl url(base);
    // Keeps the scheme, host and port of the setting and asks for the root page, whatever path was
    // entered.
    url.setPath(QStringLiteral("/"));
    // A null string removes the query altogether; an empty but non-null one would leave a lone "?"
    // in the address.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QString NetClient::login() const
{
    return readOption(m_settingsFile, QStringLiteral("Login"), QString());
}

// Joins the fields in the order given. A field a with the value "x y&z" becomes "a=x%20y%26z", so
// separators inside a value cannot split it; an empty list gives an empty body.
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Keeps the exchange on HTTP/1.1.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Selects exactly TLS 1.2, as Qt has a separate value for 1.2 or later. Peer verification
    // makes a certificate that fails the check end the request.
    tls.setProtocol(QSsl::TlsV1_2);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString caFile =
        readOption(m_settingsFile, QStringLiteral("CaCertificates"), QString()).trimmed();
    if (!caFile.isEmpty()) {
        QFile f(caFile);
        if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxCaFileBytes) {
            // The extra certificates are added to the default ones, not put in their place. A file
            // that cannot be opened or is too large is passed over, and the defaults still apply.
            QList<QSslCertificate> cas = tls.caCertificates();
            cas += QSslCertificate::fromData(f.readAll(), QSsl::Pem);
            tls.setCaCertificates(cas);
        }
    }
    request.setSslConfiguration(tls);
}

// The 0 means no overall time limit: a long download may go on as long as data keeps arriving
// before the idle timer runs out.
NetResult NetClient::get(const QUrl &url, qint64 maxBytes)
{
    return run(QNetworkRequest(url), "GET", QByteArray(), maxBytes, 0, false);
}

NetResult NetClient::postForm(const QUrl &url, const QList<QPair<QString, QString>> &fields,
                              qint64 maxBytes)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    return run(request, "POST", encodeForm(fields), maxBytes, 0, false);
}

// A negative maxBytes means no size limit, and wholeTimeoutMs of 0 or less no overall one. The
// body is filled in on success alone; otherwise failure and error say why.
NetResult NetClient::run(QNetworkRequest request, const QByteArray &verb, const QByteArray &body,
                         qint64 maxBytes, int wholeTimeoutMs, bool acceptRedirect)
{
    prepare(request);
    ++m_requests;

    NetResult result;
    QNetworkReply *reply = verb == "POST" ? m_nam->post(request, body) : m_nam->get(request);

    // Remembers why the request was aborted here, because after abort() the reply just reports a
    // cancelled operation, which would not tell a time-out from an oversized answer.
    enum class Cut { None, Timeout, TooLarge };
    Cut cut = Cut::None;
    QEventLoop loop;
    QTimer idle;   // no data for transferTimeout
    QTimer whole;  // the probe's overall limit
    idle.setSingleShot(true);
    whole.setSingleShot(true);
    QPointer<QNetworkReply> guard(reply);
    QObject scope; // ends every connection below when this call returns
    // The first reason wins. abort() makes the reply emit finished(), which in turn quits the loop
    // below.
    auto abortWith = [&](Cut why) {
        if (cut == Cut::None)
            cut = why;
        if (guard && guard->isRunning())
            guard->abort();
    };
    connect(&idle, &QTimer::timeout, &scope, [&] { abortWith(Cut::Timeout); });
    connect(&whole, &QTimer::timeout, &scope, [&] { abortWith(Cut::Timeout); });
    // Each sign of progress restarts the idle timer, so it measures silence, not total time.
    auto activity = [&] { idle.start(m_transferTimeoutMs); };
    connect(reply, &QNetworkReply::downloadProgress, &scope, [&](qint64 received, qint64) {
        activity();
        if (maxBytes >= 0 && received > maxBytes)
            abortWith(Cut::TooLarge);
    });
    connect(reply, &QNetworkReply::uploadProgress, &scope, [&](qint64, qint64) { activity(); });
    connect(reply, &QNetworkReply::metaDataChanged, &scope, [&] {
        activity();
        // Refuses an oversized answer by its declared length before the body arrives. The progress
        // handler covers answers that declare none.
        const QVariant len = guard->header(QNetworkRequest::ContentLengthHeader);
        if (maxBytes >= 0 && len.isValid() && len.toLongLong() > maxBytes)
            abortWith(Cut::TooLarge);
    });
    connect(reply, &QNetworkReply::finished, &scope, [&] { loop.quit(); });
    activity();
    if (wholeTimeoutMs > 0)
        whole.start(wholeTimeoutMs);
    // A reply that finished before the connections were made will not signal again, and the loop
    // would wait for nothing. Clicks and keys are held back while it runs, but timers, painting
    // and other slots still work.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    idle.stop();
    whole.stop();

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError err = reply->error();
    // Our own aborts are tested first, since an aborted reply carries an error of its own that
    // would match a later branch.
    if (cut == Cut::Timeout) {
        result.failure = NetResult::Failure::Timeout;
        result.error = QStringLiteral("time-out");
    } else if (cut == Cut::TooLarge) {
        result.failure = NetResult::Failure::TooLarge;
        result.error = QStringLiteral("answer larger than %1 bytes").arg(maxBytes);
    } else if (err == QNetworkReply::SslHandshakeFailedError) {
        result.failure = NetResult::Failure::Tls;
        result.error = reply->errorString();
    } else if (result.status >= 400 || (err != QNetworkReply::NoError && result.status >= 300)) {
        result.failure = NetResult::Failure::Status;
        result.error = QStringLiteral("status %1").arg(result.status);
    } else if (err != QNetworkReply::NoError) {
        result.failure = NetResult::Failure::Network;
        result.error = reply->errorString();
    } else if (result.status >= 300 && !acceptRedirect) {
        result.failure = NetResult::Failure::Status;
        result.error = QStringLiteral("redirection %1 not followed").arg(result.status);
    } else if (result.status == 0) {
        result.failure = NetResult::Failure::Network;
        result.error = QStringLiteral("no answer");
    } else {
        result.body = reply->readAll();
        // Checks the bytes actually held: with a limit of 100, 100 bytes pass and 101 are dropped.
        if (maxBytes >= 0 && result.body.size() > maxBytes) {
            result.body.clear();
            result.failure = NetResult::Failure::TooLarge;
            result.error = QStringLiteral("answer larger than %1 bytes").arg(maxBytes);
        } else {
            result.ok = true;
        }
    }
    // Deletion waits for the event loop, as Qt asks for replies, and comes after the last read
    // from it.
    reply->deleteLater();
    return result;
}
