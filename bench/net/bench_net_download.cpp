// Pack download throughput on loopback: one full pack (five variants) through
// the station's pack download, and the same five files through the station's
// HTTP client alone, against curl fetching the same five files over one
// connection. Prints the median of several rounds and the ratios.
//
//   bench_net_download [ROUNDS] [VARIANT_BYTES]
// Uses the sample packs of the build when they exist, else makes five
// variant-sized files of Base64 text.

#include "LoadingWindow.h"
#include "NetClient.h"
#include "NetMessages.h"
#include "NetTestEnv.h"
#include "Param.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const qint64 variantBytes = argc > 2 ? atoll(argv[2]) : 1500 * 1024;

    if (!TestCerts::get().ok) {
        std::fprintf(stderr, "cannot make certificates\n");
        return 1;
    }
    QTemporaryDir root;
    QString pack = QStringLiteral("1");
    const QString samples = QStringLiteral(VEMLO_TEST_BINARY_DIR "/sample-packs/EGE");
    qint64 total = 0;
    QString packsDir = root.filePath("EGE");
    if (QFile::exists(samples + "/Pack1/1.vrf")) {
        packsDir = samples;
    } else {
        QDir().mkpath(packsDir + "/Pack1");
        for (int k = 1; k <= 5; ++k) {
            QByteArray raw(variantBytes * 3 / 4, Qt::Uninitialized);
            for (char &c : raw)
                c = char(QRandomGenerator::global()->generate() & 0xff);
            QFile f(packsDir + QStringLiteral("/Pack1/%1.vrf").arg(k));
            f.open(QIODevice::WriteOnly);
            f.write(raw.toBase64());
        }
    }
    for (int k = 1; k <= 5; ++k)
        total += QFileInfo(packsDir + QStringLiteral("/Pack%1/%2.vrf").arg(pack).arg(k)).size();

    DevServer server;
    QFile accounts(root.filePath("accounts.conf"));
    accounts.open(QIODevice::WriteOnly);
    accounts.write(" = 1\n");
    accounts.close();
    if (!server.start(root.path(), DevServer::Cert::Good,
                      {"--packs", packsDir, "--accounts", root.filePath("accounts.conf")})) {
        std::fprintf(stderr, "cannot start the content server\n");
        return 1;
    }
    SetNetMessageHandler([](NetMsgKind, const QString &c, const QString &t) {
        std::fprintf(stderr, "message: %s: %s\n", qPrintable(c), qPrintable(t));
        return true;
    });

    QList<double> station, client, curl;
    for (int r = 0; r < rounds; ++r) {
        QTemporaryDir data;
        const QString dataDir = data.path() + "/";
        const QString settings = dataDir + "setting.ini";
        IniWriteString(settings, "options", "ContentServer", server.contentUrl());
        IniWriteString(settings, "options", "ProbeServer", server.probeUrl());
        IniWriteString(settings, "options", "CaCertificates", TestCerts::get().caPem);
        QDir().mkpath(dataDir + "Variants/EGE/Pack0");
        QFile(dataDir + "Variants/EGE/Pack0/0.vrfp").open(QIODevice::WriteOnly); // built-in present

        // The station's pack download: list request, five GETs, five packs.
        {
            NetClient net(settings);
            QWidget main;
            QComboBox combo(&main);
            QLineEdit edit(&main);
            QStringList lst;
            LoadingContext ctx{&net, dataDir, &main, &edit, &combo, nullptr, &lst, [] {}};
            TForm5 form(ctx);
            QElapsedTimer t;
            t.start();
            const bool ok = form.DownloadVariants();
            station << t.nsecsElapsed() / 1e6;
            if (!ok || !QFile::exists(dataDir + "Variants/EGE/Pack1/5.vrfp")) {
                std::fprintf(stderr, "download failed\n");
                return 1;
            }
        }
        // The same five files through the station's client, into memory.
        {
            NetClient net(settings);
            net.SetContentServerHeaders();
            QElapsedTimer t;
            t.start();
            for (int k = 1; k <= 5; ++k) {
                const NetResult res = net.get(
                    net.contentUrl(QStringLiteral("/VemloEGEOGE/EGE/Pack1/%1.vrf").arg(k)), -1);
                if (!res.ok)
                    return 1;
            }
            client << t.nsecsElapsed() / 1e6;
        }
        // curl: the five files over one connection.
        {
            QStringList args{"-s", "--fail", "--tlsv1.2", "--tls-max", "1.2", "--cacert",
                             TestCerts::get().caPem};
            for (int k = 1; k <= 5; ++k)
                args << "-o" << data.filePath(QStringLiteral("c%1.vrf").arg(k))
                     << server.contentUrl() + QStringLiteral("/VemloEGEOGE/EGE/Pack1/%1.vrf").arg(k);
            QProcess p;
            QElapsedTimer t;
            t.start();
            p.start("curl", args);
            p.waitForFinished(60000);
            curl << t.nsecsElapsed() / 1e6;
            if (p.exitCode() != 0)
                return 1;
        }
    }
    const double s = median(station), c = median(client), u = median(curl);
    std::printf("pack of 5 variants, %lld bytes, %d rounds (median)\n", static_cast<long long>(total),
                rounds);
    std::printf("  station pack download (list + 5 GETs + packing): %8.1f ms  %6.1f MB/s  %.2fx curl\n", s,
                total / s / 1000.0, s / u);
    std::printf("  station HTTP client, 5 GETs into memory:          %8.1f ms  %6.1f MB/s  %.2fx curl\n", c,
                total / c / 1000.0, c / u);
    std::printf("  curl, 5 files over one connection:                %8.1f ms  %6.1f MB/s\n", u,
                total / u / 1000.0);
    return 0;
}
