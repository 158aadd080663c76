// The HTTP client: stored proxy settings applied, form encoding, headers,
// probe and requests against the real development server over TLS, time-outs,
// certificate checks and a real proxy (tinyproxy) on loopback.

#include "NetClient.h"
#include "NetTestEnv.h"
#include "Param.h"
#include "ProtectedPassword.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Failure = NetResult::Failure;
Q_DECLARE_METATYPE(Failure)

namespace {
const QString kOpt = QStringLiteral("options");
using Settings = QList<QPair<QString, QString>>;

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}
} // namespace

// Bodies of two variants asked for one behind the other, each large enough
// to arrive in many pieces.
QByteArray aheadBody(int k)
{
    QByteArray b(k == 1 ? 300000 : 200000, Qt::Uninitialized);
    for (qsizetype i = 0; i < b.size(); ++i)
        b[i] = char('a' + (i * k + i / 977) % 26);
    return b;
}

class TestNetClient : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_root; // server content
    QTemporaryDir m_data; // station data folder
    DevServer m_server;
    QString settings() const { return m_data.filePath(QStringLiteral("setting.ini")); }
    void pointAt(const DevServer &server, const QString &ca)
    {
        QFile::remove(settings());
        IniWriteString(settings(), kOpt, QStringLiteral("ContentServer"), server.contentUrl());
        IniWriteString(settings(), kOpt, QStringLiteral("ProbeServer"), server.probeUrl());
        if (!ca.isEmpty())
            IniWriteString(settings(), kOpt, QStringLiteral("CaCertificates"), ca);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestCerts::get().ok);
        writeFile(m_root.filePath(QStringLiteral("EGE/Pack0/0.vrf")), QByteArray(5000, 'v'));
        writeFile(m_root.filePath(QStringLiteral("EGE/Pack2/1.vrf")), "two-one");
        for (int k = 1; k <= 2; ++k)
            writeFile(m_root.filePath(QStringLiteral("EGE/Pack0/%1.vrf").arg(k)), aheadBody(k));
        QVERIFY(m_server.start(m_root.path(), DevServer::Cert::Good, {"--drip-ms", "200"}));
    }

    void checkProxy_data()
    {
        QTest::addColumn<Settings>("stored");
        QTest::addColumn<bool>("proxied");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        const QString pw = ProtectPassword(QStringLiteral("пароль 1"));
        QTest::newRow("no settings") << Settings{} << false << "" << 0 << "" << "";
        QTest::newRow("ProxyCon true in lower case") << Settings{{"ProxyCon", "true"}} << false << ""
                                                     << 0 << "" << "";
        QTest::newRow("on, defaults") << Settings{{"ProxyCon", "True"}} << true << "127.0.0.1"
                                      << 3128 << "" << "";
        QTest::newRow("on, address and port")
            << Settings{{"ProxyCon", "True"}, {"ProxyIP", "proxy.school.local"}, {"ProxyPort", "8080"}}
            << true << "proxy.school.local" << 8080 << "" << "";
        QTest::newRow("empty port is 3128")
            << Settings{{"ProxyCon", "True"}, {"ProxyPort", ""}} << true << "127.0.0.1" << 3128 << ""
            << "";
        QTest::newRow("non-numeric port is 3128")
            << Settings{{"ProxyCon", "True"}, {"ProxyPort", "80a"}} << true << "127.0.0.1" << 3128
            << "" << "";
        QTest::newRow("empty address means no proxy")
            << Settings{{"ProxyCon", "True"}, {"ProxyIP", ""}} << false << "" << 0 << "" << "";
        QTest::newRow("credentials only with ProxyAuth True")
            << Settings{{"ProxyCon", "True"}, {"ProxyAuth", "TRUE"}, {"ProxyLogin", "bob"},
                        {"ProxyPassword", pw}}
            << true << "127.0.0.1" << 3128 << "" << "";
        QTest::newRow("protected password")
            << Settings{{"ProxyCon", "True"}, {"ProxyAuth", "True"}, {"ProxyLogin", "bob"},
                        {"ProxyPassword", pw}}
            << true << "127.0.0.1" << 3128 << "bob" << "пароль 1";
        QTest::newRow("plain Base64 password")
            << Settings{{"ProxyCon", "True"}, {"ProxyAuth", "True"}, {"ProxyLogin", "bob"},
                        {"ProxyPassword", QString::fromLatin1(QByteArray("secret").toBase64())}}
            << true << "127.0.0.1" << 3128 << "bob" << "secret";
    }
    void checkProxy()
    {
        QFETCH(Settings, stored);
        QFETCH(bool, proxied);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFile::remove(settings());
        for (const auto &kv : stored)
            IniWriteString(settings(), kOpt, kv.first, kv.second);
        NetClient client(settings());
        // A proxy applied earlier must not survive settings that switch it off.
        client.manager()->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "stale", 1));
        client.CheckProxy();
        const QNetworkProxy p = client.proxy();
        QCOMPARE(p.type() == QNetworkProxy::HttpProxy, proxied);
        if (proxied) {
            QCOMPARE(p.hostName(), host);
            QCOMPARE(int(p.port()), port);
        }
        QCOMPARE(p.user(), user);
        QCOMPARE(p.password(), password);
    }

    void formEncoding_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no account") << "" << QByteArray("TypeRequest=GetListVarPackEGE&RegLogin=");
        QTest::newRow("reserved characters")
            << "a b&c=d+e" << QByteArray("TypeRequest=GetListVarPackEGE&RegLogin=a%20b%26c%3Dd%2Be");
        QTest::newRow("Cyrillic as UTF-8")
            << "Иван" << QByteArray("TypeRequest=GetListVarPackEGE&RegLogin=%D0%98%D0%B2%D0%B0%D0%BD");
    }
    void formEncoding()
    {
        QFETCH(QString, login);
        QFETCH(QByteArray, body);
        QCOMPARE(NetClient::encodeForm({{QStringLiteral("TypeRequest"), QStringLiteral("GetListVarPackEGE")},
                                        {QStringLiteral("RegLogin"), login}}),
                 body);
    }

    // The headers on the wire: defaults first, the content server's after
    // the switch, kept for every later request (probe included); a cookie
    // the server set goes back to it.
    void headersOnTheWire()
    {
        pointAt(m_server, TestCerts::get().caPem);
        NetClient client(settings());
        m_server.clearLog();
        QVERIFY(WaitFor(client.NetChecking()).ok);
        client.SetContentServerHeaders();
        QVERIFY(
            WaitFor(client.postForm(client.contentUrl("/VemloEGEOGE/auto.php"), {{"TypeRequest", "x"}}, -1))
                .ok);
        QVERIFY(WaitFor(client.get(client.contentUrl("/VemloEGEOGE/EGE/Pack2/1.vrf"), -1)).ok);
        QVERIFY(WaitFor(client.NetChecking()).ok);
        QStringList log = m_server.log();
        QCOMPARE(log.size(), 4);
        QCOMPARE(log[1].section('\t', 6, 6), QString());
        QCOMPARE(log[2].section('\t', 6, 6), QStringLiteral("VemloSession=dev-session"));
        log.removeAt(1);
        QCOMPARE(log[0].section('\t', 1, 1), QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(log[0].section('\t', 2, 2), QString());
        for (int i : {1, 2}) {
            QCOMPARE(log[i].section('\t', 1, 1),
                     QStringLiteral("Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.9.0.10) "
                                    "Gecko/2009042316 Firefox/3.0.10"));
            QCOMPARE(log[i].section('\t', 2, 2), client.referer());
            QCOMPARE(log[i].section('\t', 5, 5), QStringLiteral("ru,en-us;q=0.7,en;q=0.3"));
        }
    }

    void requests_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("kind"); // probe, get, post
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Failure>("failure");
        const QString v = QStringLiteral("/VemloEGEOGE/EGE/Pack0/0.vrf");
        const QString list = QStringLiteral("/VemloEGEOGE/auto.php");
        QTest::newRow("probe answered") << "none" << "probe" << "/" << qint64(-1) << true << Failure::None;
        QTest::newRow("probe redirection counts") << "redirect" << "probe" << "/" << qint64(-1) << true
                                                  << Failure::None;
        QTest::newRow("probe status 500") << "500" << "probe" << "/" << qint64(-1) << false << Failure::Status;
        QTest::newRow("probe status 404") << "404" << "probe" << "/" << qint64(-1) << false << Failure::Status;
        QTest::newRow("probe without answer") << "hang" << "probe" << "/" << qint64(-1) << false
                                              << Failure::Timeout;
        QTest::newRow("variant") << "none" << "get" << v << qint64(-1) << true << Failure::None;
        QTest::newRow("variant missing on server") << "none" << "get"
                                                   << "/VemloEGEOGE/EGE/Pack9/1.vrf" << qint64(-1)
                                                   << false << Failure::Status;
        QTest::newRow("status 500") << "500" << "get" << v << qint64(-1) << false << Failure::Status;
        QTest::newRow("redirection not followed") << "redirect" << "get" << v << qint64(-1) << false
                                                  << Failure::Status;
        QTest::newRow("connection cut mid-body") << "cut" << "get" << v << qint64(-1) << false
                                                 << Failure::Cut;
        QTest::newRow("slow drip") << "drip" << "get" << v << qint64(-1) << false << Failure::Timeout;
        QTest::newRow("list drips") << "drip" << "post" << list << qint64(-1) << false << Failure::Timeout;
        QTest::newRow("stall mid-body") << "stall" << "get" << v << qint64(-1) << false << Failure::Timeout;
        QTest::newRow("no answer at all") << "hang" << "get" << v << qint64(-1) << false << Failure::Timeout;
        QTest::newRow("slow but steady") << "slow" << "get" << v << qint64(-1) << true << Failure::None;
        QTest::newRow("larger than allowed") << "none" << "get" << v << qint64(4999) << false
                                             << Failure::TooLarge;
        QTest::newRow("exactly the limit") << "none" << "get" << v << qint64(5000) << true << Failure::None;
        QTest::newRow("pack list") << "none" << "post" << list << qint64(-1) << true << Failure::None;
        QTest::newRow("pack list cut") << "cut" << "post" << list << qint64(-1) << false << Failure::Cut;
    }
    void requests()
    {
        QFETCH(QString, fault);
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(qint64, maxBytes);
        QFETCH(bool, ok);
        QFETCH(Failure, failure);
        pointAt(m_server, TestCerts::get().caPem);
        NetClient client(settings());
        client.setProbeTimeout(1500);
        client.setTransferTimeout(1500);
        client.setLowSpeed(1024, 1000); // the drip sends a byte every 200 ms
        QVERIFY(m_server.setFault(fault, path, 1));
        if (kind == QLatin1String("probe")) {
            QCOMPARE(WaitFor(client.NetChecking()).ok, ok);
            Q_UNUSED(failure);
            return;
        }
        const NetResult r = kind == QLatin1String("get")
                                ? WaitFor(client.get(client.contentUrl(path), maxBytes))
                                : WaitFor(client.postForm(
                                    client.contentUrl(path),
                                    {{"TypeRequest", "GetListVarPackEGE"}, {"RegLogin", ""}}, maxBytes));
        QVERIFY(m_server.setFault("none"));
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.failure, failure);
        if (ok && kind == QLatin1String("get"))
            QCOMPARE(r.body, QByteArray(5000, 'v'));
        if (ok && kind == QLatin1String("post"))
            QVERIFY(r.body.contains("<list>2,</list>"));
        if (!ok)
            QVERIFY(r.body.isEmpty());
    }

    // What the client itself can tell of a body that lies: a clean close
    // before the announced length is a cut; without a length, or with a
    // length smaller than the body, the short body looks complete and only
    // reading it as a variant catches it (the pack download does).
    void lyingBodies_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("bytes");
        QTest::newRow("no length, closed half-way") << "nolength" << true << 2500;
        QTest::newRow("Content-Length half the body") << "shortlength" << true << 2500;
        QTest::newRow("HTML page with status 200") << "html" << true << -1;
    }
    void lyingBodies()
    {
        QFETCH(QString, fault);
        QFETCH(bool, ok);
        QFETCH(int, bytes);
        pointAt(m_server, TestCerts::get().caPem);
        NetClient client(settings());
        client.setTransferTimeout(3000);
        QVERIFY(m_server.setFault(fault, "/VemloEGEOGE/EGE/Pack0/0.vrf", 1));
        const NetResult r = WaitFor(client.get(client.contentUrl("/VemloEGEOGE/EGE/Pack0/0.vrf"), -1));
        QVERIFY(m_server.setFault("none"));
        QVERIFY2(r.ok == ok, qPrintable(r.error + " " + QString::number(int(r.failure))));
        if (bytes >= 0)
            QCOMPARE(r.body, QByteArray(bytes, 'v'));
        else
            QVERIFY(r.body.startsWith("<!DOCTYPE html>"));
        // The connection is still good for the next request.
        const NetResult next = WaitFor(client.get(client.contentUrl("/VemloEGEOGE/EGE/Pack0/0.vrf"), -1));
        QVERIFY2(next.ok, qPrintable(next.error));
        QCOMPARE(next.body.size(), 5000);
    }

    // A body streamed to disk: the old file stays until the new one is
    // complete, and a failed transfer leaves nothing behind.
    void streamToFile()
    {
        pointAt(m_server, TestCerts::get().caPem);
        NetClient client(settings());
        client.setTransferTimeout(1500);
        QTemporaryDir dir;
        const QString path = dir.filePath("body.bin");
        writeFile(path, "old");
        const QUrl url = client.contentUrl("/VemloEGEOGE/EGE/Pack0/0.vrf");
        QVERIFY(m_server.setFault("cut", "/VemloEGEOGE/EGE/Pack0/0.vrf", 1));
        NetResult r = WaitFor(client.getToFile(url, path, -1));
        QVERIFY(!r.ok);
        QCOMPARE(r.failure, Failure::Cut);
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        old.close();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"body.bin"});
        r = WaitFor(client.getToFile(url, path, 4999));
        QCOMPARE(r.failure, Failure::TooLarge);
        r = WaitFor(client.getToFile(url, path, -1));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.body.isEmpty());
        QFile got(path);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), QByteArray(5000, 'v'));
        QCOMPARE(int(got.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner)), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"body.bin"});
    }

    // Requests made one after another on one client: each answer is whole
    // and its own, each address asked for once, and a failure of either is
    // that answer's alone; the next request after a failed one is whole.
    void consecutiveRequests_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("faulty"); // the variant the fault hits
        QTest::addColumn<Failure>("first");
        QTest::addColumn<Failure>("second");
        QTest::newRow("both whole") << "none" << 0 << Failure::None << Failure::None;
        QTest::newRow("second status 500") << "500" << 2 << Failure::None << Failure::Status;
        QTest::newRow("second cut mid-body") << "cut" << 2 << Failure::None << Failure::Cut;
        QTest::newRow("second stalls") << "stall" << 2 << Failure::None << Failure::Timeout;
        QTest::newRow("second drips") << "drip" << 2 << Failure::None << Failure::Timeout;
        QTest::newRow("second shorter than its length") << "shortlength" << 2 << Failure::None
                                                       << Failure::None;
        QTest::newRow("first status 500") << "500" << 1 << Failure::Status << Failure::None;
        QTest::newRow("first cut mid-body") << "cut" << 1 << Failure::Cut << Failure::None;
        QTest::newRow("first larger than allowed") << "none" << -1 << Failure::TooLarge << Failure::None;
    }
    void consecutiveRequests()
    {
        QFETCH(QString, fault);
        QFETCH(int, faulty);
        QFETCH(Failure, first);
        QFETCH(Failure, second);
        pointAt(m_server, TestCerts::get().caPem);
        NetClient client(settings());
        client.setTransferTimeout(1500);
        client.setLowSpeed(1024, 1000);
        NetClient::Operation op(&client);
        const auto path = [](int k) { return QStringLiteral("/VemloEGEOGE/EGE/Pack0/%1.vrf").arg(k); };
        m_server.clearLog();
        if (faulty > 0)
            QVERIFY(m_server.setFault(fault, path(faulty) + u'$', 1));
        // The first limit lets the first body through only when no fault
        // is meant to stop it; the second gets the same limit when it can.
        const qint64 limit = faulty < 0 ? 250000 : 1000000;
        const NetResult a = WaitFor(client.get(client.contentUrl(path(1)), limit));
        const NetResult b = WaitFor(client.get(client.contentUrl(path(2)), limit));
        QVERIFY(m_server.setFault("none"));
        QVERIFY2(a.failure == first, qPrintable(a.error));
        QVERIFY2(b.failure == second, qPrintable(b.error));
        const NetResult *results[2] = {&a, &b};
        for (int i = 0; i < 2; ++i) {
            if (results[i]->ok) {
                const QByteArray whole = fault == QLatin1String("shortlength") && i + 1 == faulty
                                             ? aheadBody(i + 1).left(aheadBody(i + 1).size() / 2)
                                             : aheadBody(i + 1);
                QCOMPARE(results[i]->body, whole);
            } else {
                QVERIFY(results[i]->body.isEmpty());
            }
        }
        if (fault == QLatin1String("none") && faulty == 0) {
            const QStringList log = m_server.paths();
            QCOMPARE(log.count(QStringLiteral("GET ") + path(1)), 1);
            QCOMPARE(log.count(QStringLiteral("GET ") + path(2)), 1);
            QCOMPARE(client.requestCount(), 2);
        }
    }

    // A request dropped before its answer (abort) ends with a failure, and
    // the next request on the same client is whole.
    void abortedRequest()
    {
        pointAt(m_server, TestCerts::get().caPem);
        NetClient client(settings());
        client.setTransferTimeout(3000);
        NetClient::Operation op(&client);
        NetRequest *dropped = client.get(client.contentUrl("/VemloEGEOGE/EGE/Pack0/2.vrf"), 1000000);
        NetResult droppedResult;
        droppedResult.ok = true;
        connect(dropped, &NetRequest::finished, this, [&](const NetResult &r) { droppedResult = r; });
        dropped->abort();
        QTRY_VERIFY(!droppedResult.ok);
        QVERIFY(droppedResult.body.isEmpty());
        NetResult r = WaitFor(client.get(client.contentUrl("/VemloEGEOGE/EGE/Pack2/1.vrf"), -1));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.body, QByteArray("two-one"));
        r = WaitFor(client.get(client.contentUrl("/VemloEGEOGE/EGE/Pack0/2.vrf"), 199999));
        QCOMPARE(r.failure, Failure::TooLarge);
        r = WaitFor(client.get(client.contentUrl("/VemloEGEOGE/EGE/Pack0/2.vrf"), 200000));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.body, aheadBody(2));
    }

    // One operation reads setting.ini once, however many requests it makes.
    void settingsReadOncePerOperation()
    {
        pointAt(m_server, TestCerts::get().caPem);
        NetClient client(settings());
        {
            NetClient::Operation op(&client);
            QVERIFY(WaitFor(client.NetChecking()).ok);
            for (int i = 0; i < 3; ++i)
                QVERIFY(WaitFor(client.get(client.contentUrl("/VemloEGEOGE/EGE/Pack2/1.vrf"), -1)).ok);
        }
        QCOMPARE(client.settingsReads(), 1);
        QVERIFY(WaitFor(client.NetChecking()).ok);
        QCOMPARE(client.settingsReads(), 2);
    }

    void certificates_data()
    {
        QTest::addColumn<int>("cert"); // DevServer::Cert
        QTest::addColumn<QString>("trusted");
        QTest::addColumn<bool>("ok");
        const TestCerts &c = TestCerts::get();
        QTest::newRow("private CA trusted by setting") << int(DevServer::Cert::Good) << c.caPem << true;
        QTest::newRow("private CA not trusted") << int(DevServer::Cert::Good) << QString() << false;
        QTest::newRow("certificate of another CA") << int(DevServer::Cert::Rogue) << c.caPem << false;
        QTest::newRow("trusted chain, wrong host name")
            << int(DevServer::Cert::WrongName) << c.nameCaPem << false;
        QTest::newRow("missing CA file") << int(DevServer::Cert::Good)
                                         << m_data.filePath("no-such.pem") << false;
    }
    void certificates()
    {
        QFETCH(int, cert);
        QFETCH(QString, trusted);
        QFETCH(bool, ok);
        DevServer server;
        QVERIFY(server.start(m_root.path(), DevServer::Cert(cert)));
        pointAt(server, trusted);
        NetClient client(settings());
        // The plain-HTTP probe does not depend on certificates.
        QVERIFY(WaitFor(client.NetChecking()).ok);
        const NetResult r = WaitFor(client.get(client.contentUrl("/VemloEGEOGE/EGE/Pack2/1.vrf"), -1));
        QCOMPARE(r.ok, ok);
        if (!ok)
            QCOMPARE(r.failure, Failure::Tls);
    }

    void proxy_data()
    {
        QTest::addColumn<QString>("proxyUser");
        QTest::addColumn<QString>("proxyPassword");
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::newRow("open proxy") << "" << "" << "False" << "" << "" << true;
        QTest::newRow("Basic authentication") << "alice" << "s3cret" << "True" << "alice" << "s3cret" << true;
        QTest::newRow("wrong password") << "alice" << "s3cret" << "True" << "alice" << "wrong" << false;
        QTest::newRow("credentials not sent") << "alice" << "s3cret" << "False" << "alice" << "s3cret"
                                              << false;
    }
    void proxy()
    {
        if (!TinyProxy::available())
            QSKIP("tinyproxy is not installed");
        QFETCH(QString, proxyUser);
        QFETCH(QString, proxyPassword);
        QFETCH(QString, auth);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, ok);
        TinyProxy proxy;
        QVERIFY(proxy.start(proxyUser, proxyPassword));
        pointAt(m_server, TestCerts::get().caPem);
        IniWriteString(settings(), kOpt, "ProxyCon", "True");
        IniWriteString(settings(), kOpt, "ProxyIP", "127.0.0.1");
        IniWriteString(settings(), kOpt, "ProxyPort", QString::number(proxy.port()));
        IniWriteString(settings(), kOpt, "ProxyAuth", auth);
        IniWriteString(settings(), kOpt, "ProxyLogin", login);
        IniWriteString(settings(), kOpt, "ProxyPassword", ProtectPassword(password));
        NetClient client(settings());
        client.setProbeTimeout(5000);
        client.setTransferTimeout(5000);
        m_server.clearLog();
        QCOMPARE(WaitFor(client.NetChecking()).ok, ok);
        const NetResult r = WaitFor(client.get(client.contentUrl("/VemloEGEOGE/EGE/Pack2/1.vrf"), -1));
        QCOMPARE(r.ok, ok);
        const QString tunnel = QStringLiteral("CONNECT 127.0.0.1:%1").arg(m_server.httpsPort());
        if (ok) {
            QCOMPARE(r.body, QByteArray("two-one"));
            // The probe went through the proxy (its Via header) and so did
            // the HTTPS request (a tunnel in the proxy's log).
            const QStringList log = m_server.log();
            QVERIFY(!log.isEmpty());
            QVERIFY2(log.first().section('\t', 4, 4).contains("tinyproxy"), qPrintable(log.first()));
            QVERIFY2(proxy.logText().contains(tunnel), qPrintable(proxy.logText()));
        } else {
            QVERIFY(m_server.log().isEmpty());
        }
    }

    void proxyNotListening()
    {
        pointAt(m_server, TestCerts::get().caPem);
        IniWriteString(settings(), kOpt, "ProxyCon", "True");
        IniWriteString(settings(), kOpt, "ProxyPort", QString::number(FreeLoopbackPort()));
        NetClient client(settings());
        client.setProbeTimeout(3000);
        QVERIFY(!WaitFor(client.NetChecking()).ok);
        // Switching it off again takes effect at the next probe.
        IniWriteString(settings(), kOpt, "ProxyCon", "False");
        QVERIFY(WaitFor(client.NetChecking()).ok);
    }
};

QTEST_MAIN(TestNetClient)
#include "tst_net_client.moc"
