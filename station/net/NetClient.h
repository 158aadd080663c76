#pragma once
// The station's one HTTP client: a QNetworkAccessManager with the transport
// settings the station needs (cookies kept, redirects not followed, TLS 1.2
// with chain and host name verified), the stored proxy settings
// (CheckProxy), the connectivity probe (NetChecking) and the two kinds of
// request the content server gets: GET into memory and POST of URL-encoded
// form fields.
//
// Requests wait in a local event loop that leaves user input queued, so the
// windows keep repainting while the caller's steps keep their order; callers
// keep the main window disabled meanwhile, so no input waits behind an
// enabled window. Nothing ever waits without end: the probe gives up after
// probeTimeout(), any other request after transferTimeout() without data or
// when it stays slower than lowSpeedLimit() bytes a second for
// lowSpeedTime() (curl's --speed-limit/--speed-time rule), and a body larger
// than the caller's limit is cut off. A body shorter than its Content-Length
// is a failure (Cut), never a success.

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class IniDocument;
class QSslConfiguration;
class QNetworkAccessManager;
class QNetworkRequest;

struct NetResult {
    enum class Failure {
        None,
        Network,   // no connection, proxy refused
        Cut,       // the server broke off the answer (reset, closed early,
                   // fewer bytes than its Content-Length)
        Tls,       // the server's certificate did not verify
        Timeout,   // no data for too long (or the probe took too long)
        Status,    // the server answered with an error status
        TooLarge,  // the body exceeded the caller's limit
    };
    bool ok = false;
    int status = 0;     // HTTP status, 0 when there was no answer
    QByteArray body;
    Failure failure = Failure::None;
    QString error;      // English description for logs and tests
};

class NetClient : public QObject {
    Q_OBJECT
public:
    // settingsFile: the full path of setting.ini; it is read afresh by every
    // CheckProxy and every request (proxy, server overrides, extra CAs),
    // once per Operation while one is open.
    explicit NetClient(const QString &settingsFile, QObject *parent = nullptr);
    ~NetClient() override;

    QString settingsFile() const { return m_settingsFile; }

    // While an Operation is open, setting.ini is read once (when the first
    // one opens) and every read of the client uses that copy. Operations
    // nest; the copy goes when the outermost one ends.
    class Operation {
    public:
        explicit Operation(NetClient *client);
        ~Operation();
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        NetClient *m_client;
        bool m_owner = false;
    };
    // Number of times setting.ini has been read by this client.
    int settingsReads() const { return m_settingsReads; }
    QNetworkAccessManager *manager() const { return m_nam; }

    // Re-reads ProxyCon, ProxyIP, ProxyPort, ProxyAuth, ProxyLogin and
    // ProxyPassword and applies them to the client.
    void CheckProxy();
    // CheckProxy, then GET "/" of the probe address over plain HTTP; true
    // when it gets a success answer or a redirection.
    bool NetChecking();

    // Switches to the content server's request headers (User-Agent, Accept,
    // Accept-Language, Accept-Charset, Referer); kept for the rest of the run.
    void SetContentServerHeaders();
    bool contentServerHeaders() const { return m_contentHeaders; }
    // The headers every request carries now, in order.
    QList<QPair<QByteArray, QByteArray>> requestHeaders() const;

    // Content server base URL: setting ContentServer, else the build setting.
    QUrl contentUrl(const QString &path) const;
    // Probe URL: setting ProbeServer, else the build setting; path "/".
    QUrl probeUrl() const;
    // Account name for the pack list (setting Login, empty by default).
    QString login() const;
    // Referer sent to the content server.
    QString referer() const { return m_referer; }
    void setReferer(const QString &referer) { m_referer = referer; }

    // GET into memory. maxBytes < 0: no limit.
    NetResult get(const QUrl &url, qint64 maxBytes);
    // GET into memory whose body is also handed to onPiece as it arrives,
    // piece by piece, in order, on this thread (while the request waits).
    // The pieces are only what came: the result tells whether the body is
    // complete (ok, and then its body holds the whole) or must be dropped.
    //
    // next, when given, is the GET (same server, same limit) the caller
    // makes right after this one: as soon as this answer begins, it is sent
    // behind this one on the same connection (HTTP/1.1 pipelining), so its
    // answer follows this one's last byte without a round trip through this
    // thread; the getInPieces of that address then takes up its answer,
    // with what came meanwhile. Its own waiting (time-out, low-speed rule)
    // begins only then. A request sent ahead that the caller does not make
    // after all is dropped by the next other request or when the
    // outermost Operation ends.
    NetResult getInPieces(const QUrl &url, qint64 maxBytes,
                          const std::function<void(const QByteArray &)> &onPiece,
                          const QUrl &next = QUrl());
    // Sends a GET into memory now, without waiting: the next getInPieces of
    // that address with the same limit takes up its answer (as a request
    // sent ahead through getInPieces' next is taken up), so whatever the
    // caller does first runs while the request is on its way.
    void sendAhead(const QUrl &url, qint64 maxBytes);
    // GET streamed into a file as it arrives: the body goes to a temporary
    // file next to path (owner-only) that replaces path only when the whole
    // body has arrived. The result's body stays empty.
    NetResult getToFile(const QUrl &url, const QString &path, qint64 maxBytes);
    // POST of URL-encoded form fields, in the given order.
    NetResult postForm(const QUrl &url, const QList<QPair<QString, QString>> &fields,
                       qint64 maxBytes);

    // Time-outs in milliseconds (probe: whole request; others: without data).
    int probeTimeout() const { return m_probeTimeoutMs; }
    int transferTimeout() const { return m_transferTimeoutMs; }
    void setProbeTimeout(int ms) { m_probeTimeoutMs = ms; }
    void setTransferTimeout(int ms) { m_transferTimeoutMs = ms; }
    // Low-speed rule: abort when fewer than bytesPerSecond arrive on average
    // over ms milliseconds. bytesPerSecond 0 switches the rule off.
    int lowSpeedLimit() const { return m_lowSpeedBytes; }
    int lowSpeedTime() const { return m_lowSpeedMs; }
    void setLowSpeed(int bytesPerSecond, int ms)
    {
        m_lowSpeedBytes = bytesPerSecond;
        m_lowSpeedMs = ms;
    }

    // The proxy in force since the last CheckProxy.
    QNetworkProxy proxy() const;

    // The form body postForm sends for these fields.
    static QByteArray encodeForm(const QList<QPair<QString, QString>> &fields);

    // Number of requests sent so far (all kinds).
    int requestCount() const { return m_requests; }

private:
    struct Ahead;
    NetResult run(QNetworkRequest request, const QByteArray &verb, const QByteArray &body,
                  qint64 maxBytes, int wholeTimeoutMs, bool acceptRedirect,
                  const std::function<bool(const QByteArray &)> &sink = {}, bool keepBody = false,
                  const QUrl &next = QUrl());
    // The request of a GET into memory, as getInPieces and sendAhead make
    // it (pipelined: it may go behind another, and another behind it).
    QNetworkRequest getIntoMemory(const QUrl &url, qint64 maxBytes, bool pipelined) const;
    void dropAhead();
    void prepare(QNetworkRequest &request) const;
    QString readOption(const QString &key, const QString &def) const;
    int readOptionInteger(const QString &key, int def) const;

    QString m_settingsFile;
    QNetworkAccessManager *m_nam = nullptr;
    bool m_contentHeaders = false;
    QString m_referer;
    int m_probeTimeoutMs = 10000;
    int m_transferTimeoutMs = 30000;
    int m_lowSpeedBytes = 1024;
    int m_lowSpeedMs = 30000;
    std::unique_ptr<IniDocument> m_options;
    mutable std::unique_ptr<QSslConfiguration> m_tls; // while an Operation is open
    mutable int m_settingsReads = 0;
    int m_requests = 0;
    QString m_appliedProxyKey;
    std::unique_ptr<Ahead> m_ahead; // the request sent ahead, if any
};
