#include "NetTestEnv.h"

#include "NetRequest.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

bool runScript(const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), QStringList{script} + args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void stopProcess(std::unique_ptr<QProcess> &proc)
{
    if (!proc)
        return;
    if (proc->state() != QProcess::NotRunning) {
        proc->terminate();
        if (!proc->waitForFinished(10000)) {
            proc->kill();
            proc->waitForFinished(5000);
        }
    }
    proc.reset();
}

bool canConnect(int port)
{
    QTcpSocket s;
    s.setProxy(QNetworkProxy::NoProxy);
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    return s.waitForConnected(500);
}

} // namespace

const TestCerts &TestCerts::get()
{
    static TestCerts certs = [] {
        TestCerts c;
        const QString script =
            QStringLiteral(VEMLO_TEST_SOURCE_DIR "/tools/content-server/make-certs.sh");
        const QString good = c.m_dir.filePath(QStringLiteral("good"));
        const QString rogue = c.m_dir.filePath(QStringLiteral("rogue"));
        const QString name = c.m_dir.filePath(QStringLiteral("name"));
        c.ok = c.m_dir.isValid() && runScript(script, {good}) && runScript(script, {rogue}) &&
               runScript(script, {name, QStringLiteral("DNS:other.example")});
        c.nameCaPem = name + QStringLiteral("/ca.pem");
        c.nameServerPem = name + QStringLiteral("/server.pem");
        c.nameServerKey = name + QStringLiteral("/server.key");
        c.caPem = good + QStringLiteral("/ca.pem");
        c.serverPem = good + QStringLiteral("/server.pem");
        c.serverKey = good + QStringLiteral("/server.key");
        c.rogueCaPem = rogue + QStringLiteral("/ca.pem");
        c.rogueServerPem = rogue + QStringLiteral("/server.pem");
        c.rogueServerKey = rogue + QStringLiteral("/server.key");
        return c;
    }();
    return certs;
}

DevServer::~DevServer()
{
    stop();
}

bool DevServer::start(const QString &root, Cert cert, const QStringList &extraArgs)
{
    stop();
    const TestCerts &certs = TestCerts::get();
    if (!certs.ok || !m_dir.isValid())
        return false;
    const QString portFile = m_dir.filePath(QStringLiteral("ports"));
    QFile::remove(portFile);
    m_proc = std::make_unique<QProcess>();
    m_proc->setProcessChannelMode(QProcess::MergedChannels);
    const QString pem = cert == Cert::Good    ? certs.serverPem
                        : cert == Cert::Rogue ? certs.rogueServerPem
                                              : certs.nameServerPem;
    const QString key = cert == Cert::Good    ? certs.serverKey
                        : cert == Cert::Rogue ? certs.rogueServerKey
                                              : certs.nameServerKey;
    QStringList args{QStringLiteral("--root"), root,
                     QStringLiteral("--cert"), pem,
                     QStringLiteral("--key"), key,
                     QStringLiteral("--port-file"), portFile,
                     QStringLiteral("--stall-seconds"), QStringLiteral("8"),
                     QStringLiteral("--exit-with-parent")};
    m_proc->start(QStringLiteral(VEMLO_CONTENT_SERVER_BIN), args + extraArgs);
    if (!m_proc->waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && m_proc->state() == QProcess::Running) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : f.readAll().split('\n')) {
                if (line.startsWith("https="))
                    m_https = line.mid(6).toInt();
                else if (line.startsWith("http="))
                    m_http = line.mid(5).toInt();
            }
            if (m_https > 0 && m_http > 0)
                return canConnect(m_https) && canConnect(m_http);
        }
        QThread::msleep(50);
    }
    return false;
}

void DevServer::stop()
{
    stopProcess(m_proc);
    m_https = m_http = 0;
}

bool DevServer::running() const
{
    return m_proc && m_proc->state() == QProcess::Running;
}

QString DevServer::output() const
{
    return m_proc ? QString::fromUtf8(m_proc->readAll()) : QString();
}

QString DevServer::contentUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_https);
}

QString DevServer::probeUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_http);
}

bool DevServer::setFault(const QString &mode, const QString &path, int count)
{
    QString url = probeUrl() + QStringLiteral("/__control/fault?mode=") + mode;
    if (!path.isEmpty())
        url += QStringLiteral("&path=") + QString::fromLatin1(QUrl::toPercentEncoding(path));
    if (count >= 0)
        url += QStringLiteral("&count=%1").arg(count);
    int status = 0;
    PlainHttp("POST", url, &status);
    return status == 200;
}

QStringList DevServer::log()
{
    const QString text =
        QString::fromUtf8(PlainHttp("GET", probeUrl() + QStringLiteral("/__control/log")));
    return text.split(u'\n', Qt::SkipEmptyParts);
}

QStringList DevServer::paths()
{
    QStringList out;
    for (const QString &line : log())
        out.append(line.section(u'\t', 0, 0));
    return out;
}

void DevServer::clearLog()
{
    PlainHttp("POST", probeUrl() + QStringLiteral("/__control/clearlog"));
}

QByteArray PlainHttp(const QByteArray &verb, const QString &url, int *status)
{
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req{QUrl(url)};
    req.setTransferTimeout(10000);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = verb == "POST" ? nam.post(req, QByteArray()) : nam.get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

int FreeLoopbackPort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = s.serverPort();
    s.close();
    return port;
}

TinyProxy::~TinyProxy()
{
    stop();
}

bool TinyProxy::available()
{
    return QFile::exists(QStringLiteral("/usr/bin/tinyproxy")) ||
           QFile::exists(QStringLiteral("/usr/sbin/tinyproxy"));
}

bool TinyProxy::start(const QString &user, const QString &password)
{
    stop();
    if (!m_dir.isValid())
        return false;
    const QString bin = QFile::exists(QStringLiteral("/usr/bin/tinyproxy"))
                            ? QStringLiteral("/usr/bin/tinyproxy")
                            : QStringLiteral("/usr/sbin/tinyproxy");
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = FreeLoopbackPort();
        const QString conf = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray text = "Port " + QByteArray::number(m_port) +
                          "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
                          "LogLevel Connect\nLogFile \"" +
                          QFile::encodeName(m_dir.filePath(QStringLiteral("tinyproxy.log"))) + "\"\n";
        if (!user.isEmpty())
            text += "BasicAuth " + user.toUtf8() + " " + password.toUtf8() + "\n";
        f.write(text);
        f.close();
        m_proc = std::make_unique<QProcess>();
        m_proc->setProcessChannelMode(QProcess::MergedChannels);
        m_proc->start(bin, {QStringLiteral("-d"), QStringLiteral("-c"), conf});
        if (!m_proc->waitForStarted(5000))
            return false;
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && m_proc->state() == QProcess::Running) {
            if (canConnect(m_port))
                return true;
            QThread::msleep(50);
        }
        stopProcess(m_proc);
    }
    return false;
}

void TinyProxy::stop()
{
    stopProcess(m_proc);
}

QString TinyProxy::logText() const
{
    QFile f(m_dir.filePath(QStringLiteral("tinyproxy.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

NetResult WaitFor(NetRequest *request, int timeoutMs)
{
    NetResult result;
    QEventLoop loop;
    bool done = false;
    QObject::connect(request, &NetRequest::finished, &loop, [&](const NetResult &r) {
        result = r;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, [&] {
        if (!done)
            request->abort();
    });
    if (!done)
        loop.exec();
    return result;
}
