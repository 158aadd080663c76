#pragma once
// Test fixtures for the network tests: the development content server and
// tinyproxy, both started on free loopback ports and stopped by process id,
// and certificates made with openssl for each test run.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Certificates of one test run: a trusted private CA with a server
// certificate for 127.0.0.1, and a second, untrusted CA with its own.
struct TestCerts {
    QString caPem, serverPem, serverKey;
    QString rogueCaPem, rogueServerPem, rogueServerKey;
    // Chain fine with nameCaPem trusted, but made for "other.example" only.
    QString nameCaPem, nameServerPem, nameServerKey;
    bool ok = false;
    static const TestCerts &get();

private:
    QTemporaryDir m_dir;
};

class DevServer {
public:
    DevServer() = default;
    ~DevServer();
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    // root: content folder (packs in root/EGE, update files in root).
    enum class Cert { Good, Rogue, WrongName };
    bool start(const QString &root, Cert cert = Cert::Good, const QStringList &extraArgs = {});
    void stop();
    bool running() const;

    int httpsPort() const { return m_https; }
    int httpPort() const { return m_http; }
    QString contentUrl() const; // https://127.0.0.1:N
    QString probeUrl() const;   // http://127.0.0.1:M

    bool setFault(const QString &mode, const QString &path = QString(), int count = -1);
    QStringList log();   // "METHOD PATH\tUA\tReferer\tRegLogin\tVia\tAccept-Language"
    QStringList paths(); // "METHOD PATH" only
    void clearLog();
    QString output() const;

private:
    std::unique_ptr<QProcess> m_proc;
    QTemporaryDir m_dir;
    int m_https = 0;
    int m_http = 0;
};

class TinyProxy {
public:
    ~TinyProxy();
    static bool available();
    // Basic authentication with user:password when user is not empty.
    bool start(const QString &user = QString(), const QString &password = QString());
    void stop();
    int port() const { return m_port; }
    QString logText() const;

private:
    std::unique_ptr<QProcess> m_proc;
    QTemporaryDir m_dir;
    int m_port = 0;
};

// Plain HTTP request without any proxy (for the control endpoints).
QByteArray PlainHttp(const QByteArray &verb, const QString &url, int *status = nullptr);
// The outcome of request, waiting in a local event loop for it (at most
// timeoutMs; then the request is stopped and its time-out is the outcome).
struct NetResult;
class NetRequest;
NetResult WaitFor(NetRequest *request, int timeoutMs = 120000);
// A port nothing listens on right now.
int FreeLoopbackPort();
