#include "NetClient.h"

#include "BuildSettings.h"
#include "IniFile.h"
#include "ProtectedPassword.h"

#include <QAuthenticator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

const QString kOptions = QStringLiteral("options");

// A CA file bigger than this is not a certificate bundle.
constexpr qint64 kMaxCaFileBytes = 4 * 1024 * 1024;

} // namespace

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
    // Starts with a direct connection, whatever proxy the application has set, until CheckProxy()
    // reads the settings.
    m_nam->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // Servers asking for credentials get none: Basic authentication towards
    // servers is off. The proxy's credentials are set on the proxy itself.
    connect(m_nam, &QNetworkAccessManager::authenticationRequired, this,
            [](QNetworkReply *, QAuthenticator *) {});
}

NetClient::~NetClient() = default;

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

NetRequest *NetClient::NetChecking()
{
    Operation op(this);
    CheckProxy();
    return start(QNetworkRequest(probeUrl()), "GET", QByteArray(), 1024 * 1024, m_probeTimeoutMs, true);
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

void NetClient::connectAhead(const QUrl &url)
{
    QNetworkRequest request(url);
    prepare(request);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        m_nam->connectToHost(url.host(), quint16(url.port(80)));
        return;
    }
    // HTTP/1.1 only, as every request here goes.
    QSslConfiguration tls = request.sslConfiguration();
    tls.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
    m_nam->connectToHostEncrypted(url.host(), quint16(url.port(443)), tls);
}

NetRequest *NetClient::get(const QUrl &url, qint64 maxBytes)
{
    return start(QNetworkRequest(url), "GET", QByteArray(), maxBytes, 0, false);
}

NetRequest *NetClient::getToFile(const QUrl &url, const QString &path, qint64 maxBytes)
{
    auto out = std::make_unique<QSaveFile>(path);
    if (out->open(QIODevice::WriteOnly)) {
        // The temporary file is the caller's private copy until it is complete.
        out->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        // The request still goes out and fails at its first byte.
        qWarning("cannot write %s", qPrintable(path));
    }
    return start(QNetworkRequest(url), "GET", QByteArray(), maxBytes, 0, false, std::move(out));
}

NetRequest *NetClient::postForm(const QUrl &url, const QList<QPair<QString, QString>> &fields,
                                qint64 maxBytes)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    return start(request, "POST", encodeForm(fields), maxBytes, 0, false);
}

NetRequest *NetClient::start(QNetworkRequest request, const QByteArray &verb, const QByteArray &body,
                             qint64 maxBytes, int wholeTimeoutMs, bool acceptRedirect,
                             std::unique_ptr<QSaveFile> file)
{
    Operation op(this);
    prepare(request);
    // A body kept in memory is received into one buffer of its
    // Content-Length, which the network thread fills and the request reads
    // once complete.
    if (maxBytes > 0 && !file)
        request.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute, maxBytes);
    ++m_requests;
    QNetworkReply *reply = verb == "POST" ? m_nam->post(request, body) : m_nam->get(request);
    NetRequest::Limits limits;
    limits.maxBytes = maxBytes;
    limits.wholeTimeoutMs = wholeTimeoutMs;
    limits.idleTimeoutMs = m_transferTimeoutMs;
    limits.lowSpeedBytes = m_lowSpeedBytes;
    limits.lowSpeedMs = m_lowSpeedMs;
    limits.acceptRedirect = acceptRedirect;
    return new NetRequest(reply, limits, std::move(file), this);
}
