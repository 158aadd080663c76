// Update check against the real development server: every outcome of the
// check in both modes, the wait window, and the installer's signature (a
// tampered installer, a bad signature, a wrong or missing key: never made
// executable, never started).

#include "BuildSettings.h"
#include "DownVarPack.h"
#include "NetClient.h"
#include "NetMessages.h"
#include "NetTestEnv.h"
#include "Param.h"
#include "UpdateCheck.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

namespace {
const QString kOpt = QStringLiteral("options");
const QString kErr = QStringLiteral("Ошибка проверки обновлений");
const QString kProbeFailed = kErr + "|Невозможно подлючиться к серверу для проверки обновлений. "
                                    "Проверьте соединение с интернетом.";
const QString kSiteDown = kErr + "|В процессе проверки обновлений возникла ошибка. Сайт недоступен.";
const QString kBlockFailed = kErr + "|В процессе проверки обновлений возникла ошибка. Проверьте "
                                    "соединение с интернетом.";
const QString kNoUpdate = QStringLiteral("Проверка обновлений|В настоящий момент обновлений нет.");
const QString kOffer = QStringLiteral("Подтверждение обновления|Вышло обновление программы "
                                      "\"VemloЕГЭ English Персональный\". Выполнить установку "
                                      "обновления?");
const QString kDownloaded =
    QStringLiteral("Подтверждение обновления|Скачивание обновления завершено. Установить обновление?");
const QString kAuthFailed = UpdateCheck::authFailedCaption() + u'|' + UpdateCheck::authFailedText();
const QString kCut = kErr + u'|' + UpdateCheck::cutText();
const QString kNotConfigured =
    QStringLiteral("Проверка обновлений|Проверка обновлений в этой сборке программы не настроена.");

const QByteArray kInstaller = "#!/bin/sh\necho new installer\n" + QByteArray(20000, '#') + "\n";

struct Key {
    QByteArray pk, sk;
    static Key make()
    {
        Key k;
        k.pk.resize(crypto_sign_PUBLICKEYBYTES);
        k.sk.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(k.pk.data()),
                            reinterpret_cast<unsigned char *>(k.sk.data()));
        return k;
    }
    QByteArray sign(const QByteArray &data) const
    {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()),
                             static_cast<unsigned long long>(data.size()),
                             reinterpret_cast<const unsigned char *>(sk.constData()));
        return sig;
    }
    QString hex() const { return QString::fromLatin1(pk.toHex()); }
};
} // namespace

// One run of the check, to its end.
void runCheck(UpdateCheck &check)
{
    QSignalSpy ended(&check, &UpdateCheck::finished);
    check.checkForUpdates();
    if (ended.isEmpty())
        QVERIFY(ended.wait(120000));
}

class TestUpdate : public QObject {
    Q_OBJECT
    QTemporaryDir m_root;
    DevServer m_server;
    Key m_key;

    void writeRoot(const QString &name, const QByteArray &data)
    {
        QFile f(m_root.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(sodium_init() >= 0);
        QVERIFY(TestCerts::get().ok);
        m_key = Key::make();
        writeRoot(UpdateCheck::installerName(), kInstaller);
        writeRoot(UpdateCheck::installerName() + ".sig", m_key.sign(kInstaller));
        QVERIFY(m_server.start(m_root.path(), DevServer::Cert::Good, {"--drip-ms", "200"}));
    }

    // A start-up checks on its own unless the settings say "True" otherwise.
    void automaticAtStart_data()
    {
        QTest::addColumn<QString>("verUpdate"); // empty: not in the settings
        QTest::addColumn<bool>("automatic");
        QTest::newRow("True") << "True" << true;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("true in lower case") << "true" << false;
        QTest::newRow("missing") << "" << true;
    }
    void automaticAtStart()
    {
        QFETCH(QString, verUpdate);
        QFETCH(bool, automatic);
        QTemporaryDir dir;
        const QString ini = dir.filePath("setting.ini");
        IniWriteString(ini, "options", "RootDir", "/x/");
        if (!verUpdate.isEmpty())
            IniWriteString(ini, "options", "VerUpdate", verUpdate);
        QCOMPARE(UpdateCheck::automaticAtStart(ini), automatic);
    }

    void signature_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("sig");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ok");
        const Key other = Key::make();
        QByteArray flipped = kInstaller;
        flipped[7] = char(flipped[7] ^ 1);
        QByteArray badSig = m_key.sign(kInstaller);
        badSig[10] = char(badSig[10] ^ 0x80);
        QTest::newRow("valid") << kInstaller << m_key.sign(kInstaller) << m_key.hex() << true;
        QTest::newRow("key in upper case") << kInstaller << m_key.sign(kInstaller) << m_key.hex().toUpper() << true;
        QTest::newRow("tampered data") << flipped << m_key.sign(kInstaller) << m_key.hex() << false;
        QTest::newRow("damaged signature") << kInstaller << badSig << m_key.hex() << false;
        QTest::newRow("another key") << kInstaller << m_key.sign(kInstaller) << other.hex() << false;
        QTest::newRow("no key") << kInstaller << m_key.sign(kInstaller) << QString() << false;
        QTest::newRow("key not hex") << kInstaller << m_key.sign(kInstaller)
                                     << QString(64, u'z') << false;
        QTest::newRow("short signature") << kInstaller << m_key.sign(kInstaller).left(63) << m_key.hex()
                                         << false;
        QTest::newRow("empty signature") << kInstaller << QByteArray() << m_key.hex() << false;
    }
    void signature()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, sig);
        QFETCH(QString, key);
        QFETCH(bool, ok);
        QCOMPARE(VerifyInstallerSignature(data, sig, key), ok);
    }

    void check_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QByteArray>("list");       // "<none>": not on the server
        QTest::addColumn<QString>("defineUpdate");  // empty: key absent
        QTest::addColumn<QString>("fault");         // mode:path
        QTest::addColumn<QString>("key");           // good, other, empty
        QTest::addColumn<QList<bool>>("answers");   // to the questions, in order
        QTest::addColumn<QStringList>("messages");  // caption|text
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<bool>("started");
        const QByteArray v11 = "VemloEGE\r\n11\r\n";
        const QString none;
        const QString exe = "/VemloEGEOGE/Manager_updateVemloEGEPersonal.exe";
        const QString sig = exe + ".sig";
        using B = QList<bool>;
        using S = QStringList;
        QTest::newRow("probe fails, manual") << false << false << v11 << none << none << "good" << B{}
                                             << S{kProbeFailed} << false << false;
        QTest::newRow("probe fails, automatic") << true << false << v11 << none << none << "good" << B{}
                                                << S{} << false << false;
        QTest::newRow("no list, manual") << false << true << QByteArray("<none>") << none << none
                                         << "good" << B{} << S{kSiteDown} << false << false;
        QTest::newRow("no list, automatic") << true << true << QByteArray("<none>") << none << none
                                            << "good" << B{} << S{} << false << false;
        QTest::newRow("list cut, manual") << false << true << v11 << none
                                          << "cut:/VemloEGEOGE/Manager_updateVemloEGEPersonal.lst"
                                          << "good" << B{} << S{kCut} << false << false;
        QTest::newRow("list drips, manual") << false << true << v11 << none
                                            << "drip:/VemloEGEOGE/Manager_updateVemloEGEPersonal.lst"
                                            << "good" << B{} << S{kSiteDown} << false << false;
        QTest::newRow("list drips, automatic") << true << true << v11 << none
                                               << "drip:/VemloEGEOGE/Manager_updateVemloEGEPersonal.lst"
                                               << "good" << B{} << S{} << false << false;
        QTest::newRow("equal level, manual") << false << true << QByteArray("x\n10\n") << none << none
                                             << "good" << B{} << S{kNoUpdate} << false << false;
        QTest::newRow("equal level, automatic") << true << true << QByteArray("x\n10\n") << none << none
                                                << "good" << B{} << S{} << false << false;
        QTest::newRow("installed level higher") << false << true << v11 << "12" << none << "good"
                                                << B{} << S{kNoUpdate} << false << false;
        QTest::newRow("single line, manual") << false << true << QByteArray("only one line\n") << none
                                             << none << "good" << B{} << S{kBlockFailed} << false << false;
        QTest::newRow("single line, automatic") << true << true << QByteArray("only one line") << none
                                                << none << "good" << B{} << S{kBlockFailed} << false
                                                << false;
        QTest::newRow("level not a number") << false << true << QByteArray("x\neleven\n") << none
                                            << none << "good" << B{} << S{kBlockFailed} << false << false;
        QTest::newRow("update declined") << false << true << v11 << none << none << "good" << B{false}
                                         << S{kOffer} << false << false;
        QTest::newRow("installed, manual") << false << true << v11 << none << none << "good"
                                           << B{true, true} << S{kOffer, kDownloaded} << true << true;
        QTest::newRow("installed, automatic") << true << true << QByteArray("x\n11") << none << none
                                              << "good" << B{true, true} << S{kOffer, kDownloaded}
                                              << true << true;
        QTest::newRow("level in hexadecimal") << false << true << QByteArray("x\n0x0B\n") << none << none
                                              << "good" << B{true, true} << S{kOffer, kDownloaded}
                                              << true << true;
        QTest::newRow("second question declined") << false << true << v11 << none << none << "good"
                                                  << B{true, false} << S{kOffer, kDownloaded} << true
                                                  << false;
        QTest::newRow("installer request fails") << false << true << v11 << none << "500:" + exe + "$"
                                                 << "good" << B{true} << S{kOffer, kBlockFailed}
                                                 << false << false;
        QTest::newRow("installer cut, automatic") << true << true << v11 << none << "cut:" + exe + "$"
                                                  << "good" << B{true} << S{kOffer, kCut}
                                                  << false << false;
        QTest::newRow("installer drips") << false << true << v11 << none << "drip:" + exe + "$" << "good"
                                         << B{true} << S{kOffer, kBlockFailed} << false << false;
        QTest::newRow("signature missing") << false << true << v11 << none << "404:" + sig << "good"
                                           << B{true} << S{kOffer, kAuthFailed} << false << false;
        QTest::newRow("signature cut") << false << true << v11 << none << "cut:" + sig << "good"
                                       << B{true} << S{kOffer, kCut} << false << false;
        QTest::newRow("signature request fails") << false << true << v11 << none << "500:" + sig << "good"
                                                 << B{true} << S{kOffer, kBlockFailed} << false << false;
        QTest::newRow("tampered installer") << false << true << v11 << none << "tamper:" + exe + "$"
                                            << "good" << B{true, true}
                                            << S{kOffer, kDownloaded, kAuthFailed} << true << false;
        QTest::newRow("bad signature") << false << true << v11 << none << "badsig:" + sig << "good"
                                       << B{true, true} << S{kOffer, kDownloaded, kAuthFailed} << true
                                       << false;
        QTest::newRow("signed with another key") << false << true << v11 << none << none << "other"
                                                 << B{true, true} << S{kOffer, kDownloaded, kAuthFailed}
                                                 << true << false;
        // No key, no offer: nothing is asked, nothing is fetched.
        // Whether there are updates cannot be known: "no updates" would be untrue.
        QTest::newRow("no publisher key, manual")
            << false << true << v11 << none << none << "empty" << B{} << S{kNotConfigured} << false << false;
        QTest::newRow("no publisher key, equal level, manual")
            << false << true << QByteArray("x\n10\n") << none << none << "empty" << B{} << S{kNotConfigured}
            << false << false;
        QTest::newRow("no publisher key, offline, manual")
            << false << false << v11 << none << none << "empty" << B{} << S{kNotConfigured} << false << false;
        QTest::newRow("no publisher key, automatic") << true << true << v11 << none << none << "empty"
                                                     << B{} << S{} << false << false;
        QTest::newRow("no publisher key, offline, automatic")
            << true << false << v11 << none << none << "empty" << B{} << S{} << false << false;
    }
    void check()
    {
        QFETCH(bool, automatic);
        QFETCH(bool, online);
        QFETCH(QByteArray, list);
        QFETCH(QString, defineUpdate);
        QFETCH(QString, fault);
        QFETCH(QString, key);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, messages);
        QFETCH(bool, downloaded);
        QFETCH(bool, started);

        const QString listFile = m_root.filePath(UpdateCheck::listName());
        QFile::remove(listFile);
        if (list != "<none>")
            writeRoot(UpdateCheck::listName(), list);
        QVERIFY(m_server.setFault(fault.isEmpty() ? QStringLiteral("none") : fault.section(':', 0, 0),
                                  fault.section(':', 1)));

        QTemporaryDir data, tmp;
        const QString settings = data.filePath("setting.ini");
        IniWriteString(settings, kOpt, "ContentServer", m_server.contentUrl());
        IniWriteString(settings, kOpt, "ProbeServer",
                       online ? m_server.probeUrl()
                              : QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
        IniWriteString(settings, kOpt, "CaCertificates", TestCerts::get().caPem);
        if (!defineUpdate.isEmpty())
            IniWriteString(settings, kOpt, "DefineUpdate", defineUpdate);
        const QByteArray settingsBefore = [&] {
            QFile f(settings);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        // An executable copy from an earlier run must not lend its mode.
        const QString installer = tmp.path() + "/" + UpdateCheck::installerName();
        {
            QFile old(installer);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old copy");
            old.close();
            QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }

        NetClient net(settings);
        net.setProbeTimeout(3000);
        net.setTransferTimeout(2000);
        net.setLowSpeed(1024, 1000); // the drip sends a byte every 200 ms
        UpdateWaitWindow waitWin;
        QWidget mainWindow;
        mainWindow.show();
        bool autoFlag = automatic;
        QStringList events, shown;
        QList<bool> pending = answers;
        m_server.clearLog();
        SetNetMessageHandler([&](NetMsgKind kind, const QString &caption, const QString &text) {
            shown << caption + u'|' + text;
            // The main window stays disabled while the check runs.
            [&] { QVERIFY(!mainWindow.isEnabled()); }();
            if (kind == NetMsgKind::Question) {
                // The wait window is down whenever a question is asked.
                [&] { QVERIFY(waitWin.isHidden()); }();
                return pending.isEmpty() ? false : pending.takeFirst();
            }
            return true;
        });
        UpdateContext ctx;
        ctx.net = &net;
        ctx.settingsFile = settings;
        ctx.tmpDir = tmp.path() + "/";
        ctx.waitWindow = &waitWin;
        ctx.mainWindow = &mainWindow;
        ctx.AutoVerUpdate = &autoFlag;
        ctx.publisherKeyHex = key == "good" ? m_key.hex() : key == "other" ? Key::make().hex() : QString("");
        ctx.closeMainWindow = [&] {
            events << "close";
            return true;
        };
        ctx.startInstaller = [&](const QString &program) {
            events << "start " + program;
            return true;
        };
        UpdateCheck check(ctx);
        runCheck(check);
        SetNetMessageHandler(nullptr);
        m_server.setFault("none");

        QCOMPARE(shown, messages);
        QVERIFY(pending.isEmpty());
        QVERIFY(!autoFlag);
        QVERIFY(mainWindow.isEnabled());
        if (key == "empty")
            QVERIFY(m_server.paths().isEmpty());
        QVERIFY(waitWin.isHidden());
        QCOMPARE(waitWin.windowTitle(), UpdateWaitWindow::restingCaption());
        QCOMPARE(waitWin.messageLabel->text(), UpdateWaitWindow::restingLabel());
        QVERIFY(!QFile::exists(tmp.path() + "/" + UpdateCheck::listName()));

        QFile saved(installer);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray savedBytes = saved.readAll();
        if (downloaded)
            QVERIFY(savedBytes != "old copy" && savedBytes.size() == kInstaller.size());
        else
            QCOMPARE(savedBytes, QByteArray("old copy"));
        const bool executable = QFileInfo(installer).permissions() & QFile::ExeOwner;
        if (started) {
            QCOMPARE(savedBytes, kInstaller);
            QVERIFY(executable);
            QCOMPARE(events, (QStringList{"close", "start " + installer}));
        } else {
            QVERIFY(events.isEmpty());
            if (downloaded)
                QVERIFY(!executable);
        }
        // No outcome changes setting.ini.
        QFile after(settings);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), settingsBefore);
    }

    // The flag goes from automatic to manual after the first run.
    void automaticOnlyOnce()
    {
        QTemporaryDir data, tmp;
        const QString settings = data.filePath("setting.ini");
        IniWriteString(settings, kOpt, "ProbeServer",
                       QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
        NetClient net(settings);
        net.setProbeTimeout(3000);
        bool autoFlag = true;
        QStringList shown;
        SetNetMessageHandler([&](NetMsgKind, const QString &caption, const QString &text) {
            shown << caption + u'|' + text;
            return false;
        });
        UpdateContext ctx;
        ctx.net = &net;
        ctx.settingsFile = settings;
        ctx.tmpDir = tmp.path() + "/";
        ctx.AutoVerUpdate = &autoFlag;
        ctx.publisherKeyHex = m_key.hex();
        UpdateCheck check(ctx);
        runCheck(check);
        QVERIFY(shown.isEmpty());
        runCheck(check);
        SetNetMessageHandler(nullptr);
        QCOMPARE(shown, QStringList{kProbeFailed});
    }

    // The build setting itself: a build configured without a key says so on
    // the button and stays silent at start-up, each run fetching nothing.
    void buildWithoutKey()
    {
        if (!QString::fromLatin1(VEMLO_PUBLISHER_KEY).isEmpty())
            QSKIP("this build carries a publisher key");
        QTemporaryDir data, tmp;
        const QString settings = data.filePath("setting.ini");
        IniWriteString(settings, kOpt, "ContentServer", m_server.contentUrl());
        IniWriteString(settings, kOpt, "ProbeServer", m_server.probeUrl());
        IniWriteString(settings, kOpt, "CaCertificates", TestCerts::get().caPem);
        writeRoot(UpdateCheck::listName(), "x\n10\n");
        NetClient net(settings);
        bool autoFlag = true;
        QStringList shown;
        SetNetMessageHandler([&](NetMsgKind kind, const QString &caption, const QString &text) {
            [&] { QCOMPARE(kind, NetMsgKind::Information); }();
            shown << caption + u'|' + text;
            return true;
        });
        UpdateContext ctx;
        ctx.net = &net;
        ctx.settingsFile = settings;
        ctx.tmpDir = tmp.path() + "/";
        ctx.AutoVerUpdate = &autoFlag;
        m_server.clearLog();
        UpdateCheck check(ctx); // the key left to the build setting
        runCheck(check);
        QVERIFY(shown.isEmpty());
        QVERIFY(!autoFlag);
        runCheck(check);
        SetNetMessageHandler(nullptr);
        QCOMPARE(shown, QStringList{kNotConfigured});
        QVERIFY(m_server.paths().isEmpty());
    }

    void waitWindow()
    {
        UpdateWaitWindow f;
        QCOMPARE(f.objectName(), QStringLiteral("Form9"));
        QCOMPARE(f.windowTitle(), QStringLiteral("Загрузка варианта. Пожалуйста, подождите..."));
        QCOMPARE(f.messageLabel->text(), QStringLiteral("Загрузка пакета: 0"));
        QCOMPARE(f.messageLabel->objectName(), QStringLiteral("Label1"));
        QVERIFY(!(f.windowFlags() & Qt::WindowCloseButtonHint));
    }
};

QTEST_MAIN(TestUpdate)
#include "tst_net_update.moc"
