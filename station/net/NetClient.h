#pragma once
// The station's one HTTP client: a QNetworkAccessManager with the transport
// settings the station needs (cookies kept, redirects not followed, TLS 1.2
// with chain and host name verified), the stored proxy settings
// (CheckProxy), the connectivity probe (NetChecking) and the two kinds of
// request the content server gets: GET into memory and POST of URL-encoded
// form fields.
//
// Every request is a NetRequest: a reply object that reports its outcome
// with a signal; nothing here waits. Requests to one server go one after
// another on the connection the access manager keeps alive. The limits of
// every request (time-outs, low-speed rule, size) are NetRequest's.

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include "NetRequest.h"

#include <memory>

class IniDocument;
class QSaveFile;
class QSslConfiguration;
class QNetworkAccessManager;
class QNetworkRequest;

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
    // CheckProxy, then GET "/" of the probe address over plain HTTP; its
    // result is ok when it gets a success answer or a redirection.
    NetRequest *NetChecking();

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

    // Opens the connection to url's server (TCP and TLS, through the proxy
    // in force) without sending a request, so that the next request there
    // finds it ready. Failures are silent: that request meets them itself.
    void connectAhead(const QUrl &url);

    // GET into memory. maxBytes < 0: no limit.
    NetRequest *get(const QUrl &url, qint64 maxBytes);
    // GET streamed into a file as it arrives: the body goes to a temporary
    // file next to path (owner-only) that replaces path only when the whole
    // body has arrived. The result's body stays empty.
    NetRequest *getToFile(const QUrl &url, const QString &path, qint64 maxBytes);
    // POST of URL-encoded form fields, in the given order.
    NetRequest *postForm(const QUrl &url, const QList<QPair<QString, QString>> &fields, qint64 maxBytes);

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
    NetRequest *start(QNetworkRequest request, const QByteArray &verb, const QByteArray &body,
                      qint64 maxBytes, int wholeTimeoutMs, bool acceptRedirect,
                      std::unique_ptr<QSaveFile> file = {});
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
};
