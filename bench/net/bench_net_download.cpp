// Pack download throughput on loopback: one full pack (five variants) through
// the station's pack download, and the same requests through the station's
// HTTP client alone, against libcurl and curl making the same requests (the
// pack list POST, then the five files) over one TLS connection.
//
// Fairness: libcurl runs in this process, so it is as warm as the station's
// client (its TLS library set up, its code paged in by the warm-up round),
// and is timed from its first request to its last file closed; the curl
// program is timed by its own -w '%{time_total}' per transfer (summed), so
// its process start and exit are not counted, but each run's first TLS
// set-up in a new process is. The station's client has made the
// connectivity probe before, as at start-up, so the start of its HTTP
// thread is not counted either; the four contenders run interleaved, in
// alternating order, each round on a fresh connection. Prints medians with
// min-max and the ratios against libcurl, the faster of the two floors.
//
//   bench_net_download [ROUNDS] [VARIANT_BYTES]     (ROUNDS default 9, at least 7)
// Uses the sample packs of the build when they exist, else makes five
// variant-sized files of Base64 text (these do not read as variants, so
// the station contender is skipped).

#include "../common/BenchStats.h"
#include "NetClient.h"
#include "NetMessages.h"
#include "NetTestEnv.h"
#include "PackDownload.h"
#include "Param.h"
#include "VariantFormat.h"
#include "DownloadedVariant.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

using bench::Stats;

namespace {

// Processor time of this process, all threads (HTTP thread, workers), in ms.
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// libcurl's write callback: the body into the file given as userdata.
size_t writeToFile(char *data, size_t size, size_t count, void *file)
{
    return std::fwrite(data, size, count, static_cast<FILE *>(file));
}

// Processor time of the children waited for so far, in ms.
double childrenCpuMs()
{
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3
           + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// The first three fields of /proc/loadavg: the machine's load while the
// contenders ran.
QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.mid(0, 3).join(' ');
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(7, atoi(argv[1])) : 9;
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

    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "cannot set up libcurl\n");
        return 1;
    }
    // What both curls ask for: the pack list, then the pack's five files.
    const QString listUrl = server.contentUrl() + "/VemloEGEOGE/auto.php";
    const auto bodyUrl = [&](int k) {
        return server.contentUrl() + QStringLiteral("/VemloEGEOGE/EGE/Pack1/%1.vrf").arg(k);
    };
    const bool realVariants = packsDir == samples;
    Stats station, client, curl, libcurl, ratioStation, ratioClient, ratioStationCurl, ratioClientCurl;
    Stats stationCpu, clientCpu, curlCpu, libcurlCpu; // processor time, all threads
    Stats curlHandshake, libcurlHandshake;            // connection and TLS handshake
    const QByteArray loadBefore = loadAverage();
    // Round -1 warms up and is not counted: what each process does once (the
    // station's reading of the system certificate store, loading the JPEG
    // plugin, the first page-in of the compressors; curl's first start)
    // would otherwise fall on whichever contender runs first in round 0.
    for (int r = -1; r < rounds; ++r) {
        QTemporaryDir data;
        const QString dataDir = data.path() + "/";
        const QString settings = dataDir + "setting.ini";
        IniWriteString(settings, "options", "ContentServer", server.contentUrl());
        IniWriteString(settings, "options", "ProbeServer", server.probeUrl());
        IniWriteString(settings, "options", "CaCertificates", TestCerts::get().caPem);
        QDir().mkpath(dataDir + "Variants/EGE/Pack0");
        QFile(dataDir + "Variants/EGE/Pack0/0.vrfp").open(QIODevice::WriteOnly); // built-in present

        double s = 0, c = 0, u = 0, l = 0, handshake = 0, lHandshake = 0;
        double sCpu = 0, cCpu = 0, uCpu = 0, lCpu = 0;
        // The station's pack download: list request, five GETs, each variant
        // checked, written and packed, the pack list written once.
        auto runStation = [&] {
            NetClient net(settings);
            // As the loading window runs it: one operation for the whole
            // sequence, the connectivity probe, then the download.
            NetClient::Operation op(&net);
            if (!WaitFor(net.NetChecking()).ok)
                return false;
            QElapsedTimer t;
            const double cpu0 = processCpuMs();
            t.start();
            PackDownload download(&net, dataDir);
            QEventLoop loop;
            bool ok = false;
            QObject::connect(&download, &PackDownload::finished, &loop, [&](const PackDownload::Result &res) {
                ok = res.kind == PackDownload::Result::Done && download.badVariants().isEmpty();
                loop.quit();
            });
            download.start();
            loop.exec();
            s = t.nsecsElapsed() / 1e6;
            sCpu = processCpuMs() - cpu0;
            return ok && QFile::exists(dataDir + "Variants/EGE/Pack1/5.vrfp");
        };
        // The same requests through the station's client, into memory.
        auto runClient = [&] {
            NetClient net(settings);
            NetClient::Operation op(&net); // as the pack download runs it
            if (!WaitFor(net.NetChecking()).ok)
                return false;
            net.SetContentServerHeaders();
            const auto url = [&](int k) {
                return net.contentUrl(QStringLiteral("/VemloEGEOGE/EGE/Pack1/%1.vrf").arg(k));
            };
            QElapsedTimer t;
            const double cpu0 = processCpuMs();
            t.start();
            if (!WaitFor(net.postForm(net.contentUrl("/VemloEGEOGE/auto.php"),
                                      {{"TypeRequest", "GetListVarPackEGE"}, {"RegLogin", ""}}, -1))
                     .ok)
                return false;
            // One body after another, as the download asks for them.
            for (int k = 1; k <= 5; ++k)
                if (!WaitFor(net.get(url(k), kMaxVariantFileSize)).ok)
                    return false;
            c = t.nsecsElapsed() / 1e6;
            cCpu = processCpuMs() - cpu0;
            return true;
        };
        // curl: the same requests over one connection, timed by curl itself.
        auto runCurl = [&] {
            QStringList args{"-s", "--fail", "--tlsv1.2", "--tls-max", "1.2", "--cacert",
                             TestCerts::get().caPem, "-w", "%{time_appconnect} %{time_total}\n",
                             "-d", "TypeRequest=GetListVarPackEGE&RegLogin=", "-o", data.filePath("list"),
                             listUrl, "--next", "-s", "--fail",
                             "--tlsv1.2", "--tls-max", "1.2", "--cacert", TestCerts::get().caPem, "-w",
                             "%{time_total}\n"};
            for (int k = 1; k <= 5; ++k)
                args << "-o" << data.filePath(QStringLiteral("c%1.vrf").arg(k))
                     << bodyUrl(k);
            QProcess p;
            const double cpu0 = childrenCpuMs();
            p.start("curl", args);
            p.waitForFinished(60000);
            uCpu = childrenCpuMs() - cpu0;
            if (p.exitCode() != 0)
                return false;
            const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
            if (lines.size() != 6)
                return false;
            u = 0;
            for (const QByteArray &l : lines)
                u += l.split(' ').last().toDouble() * 1000.0;
            // the first line begins with the time its TLS handshake ended
            handshake = lines.first().split(' ').first().toDouble() * 1000.0;
            return true;
        };
        // libcurl in this process: the same requests over one connection,
        // each body written to a file, timed from the first request to the
        // last file closed.
        auto runLibcurl = [&] {
            CURL *h = curl_easy_init();
            if (!h)
                return false;
            const auto cleanup = qScopeGuard([h] { curl_easy_cleanup(h); });
            const QByteArray ca = QFile::encodeName(TestCerts::get().caPem);
            curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
            curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
            curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeToFile);
            QList<QByteArray> urls{listUrl.toUtf8()};
            for (int k = 1; k <= 5; ++k)
                urls << bodyUrl(k).toUtf8();
            const double cpu0 = processCpuMs();
            QElapsedTimer t;
            t.start();
            for (qsizetype i = 0; i < urls.size(); ++i) {
                FILE *f = std::fopen(QFile::encodeName(data.filePath(QStringLiteral("l%1").arg(i))).constData(), "wb");
                if (!f)
                    return false;
                curl_easy_setopt(h, CURLOPT_WRITEDATA, f);
                curl_easy_setopt(h, CURLOPT_URL, urls[i].constData());
                if (i == 0)
                    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "TypeRequest=GetListVarPackEGE&RegLogin=");
                else
                    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
                const CURLcode rc = curl_easy_perform(h);
                const bool closed = std::fclose(f) == 0;
                long connects = 0;
                curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
                // one connection for the round: none opened after the first
                if (rc != CURLE_OK || !closed || connects != (i == 0 ? 1 : 0))
                    return false;
                if (i == 0) {
                    curl_off_t us = 0;
                    curl_easy_getinfo(h, CURLINFO_APPCONNECT_TIME_T, &us);
                    lHandshake = double(us) / 1000.0;
                }
            }
            l = t.nsecsElapsed() / 1e6;
            lCpu = processCpuMs() - cpu0;
            return true;
        };
        // Alternate the order round by round.
        const bool forward = r % 2 == 0; // the warm-up round runs backward
        bool ok = true;
        if (forward) {
            ok = ok && runCurl();
            ok = ok && runLibcurl();
            ok = ok && (!realVariants || runStation());
            ok = ok && runClient();
        } else {
            ok = ok && runClient();
            ok = ok && (!realVariants || runStation());
            ok = ok && runLibcurl();
            ok = ok && runCurl();
        }
        if (!ok) {
            std::fprintf(stderr, "round %d failed\n", r);
            return 1;
        }
        if (r < 0)
            continue;
        curl.add(u);
        curlHandshake.add(handshake);
        libcurl.add(l);
        libcurlHandshake.add(lHandshake);
        client.add(c);
        curlCpu.add(uCpu);
        libcurlCpu.add(lCpu);
        clientCpu.add(cCpu);
        ratioClient.add(c / l);
        ratioClientCurl.add(c / u);
        if (realVariants) {
            station.add(s);
            ratioStation.add(s / l);
            ratioStationCurl.add(s / u);
            stationCpu.add(sCpu);
        }
    }
    std::printf("pack of 5 variants, %lld bytes, %d rounds after one warm-up: median (min - max)\n",
                static_cast<long long>(total), rounds);
    std::printf("  load average before: %s, after: %s\n", loadBefore.constData(), loadAverage().constData());
    auto line = [&](const char *label, const Stats &t) {
        std::printf("  %-52s %8.1f ms (%.1f - %.1f)  %6.1f MB/s\n", label, t.median(), t.min(), t.max(),
                    total / t.median() / 1000.0);
    };
    if (realVariants)
        line("station pack download (list, 5 GETs, check, pack)", station);
    line("station HTTP client (list, 5 GETs into memory)", client);
    line("libcurl in this process, one connection, to files", libcurl);
    line("curl program, one connection (time_total summed)", curl);
    std::printf("  connection and TLS handshake (time_appconnect): libcurl %.1f ms (%.1f - %.1f), "
                "curl program %.1f ms (%.1f - %.1f)\n",
                libcurlHandshake.median(), libcurlHandshake.min(), libcurlHandshake.max(),
                curlHandshake.median(), curlHandshake.min(), curlHandshake.max());
    auto ratio = [](const char *label, const Stats &contender, const Stats &floor, const Stats &perRound,
                    const char *goal) {
        std::printf("  %-34s %.2fx (per-round ratio median %.2f, %.2f - %.2f)%s\n", label,
                    contender.median() / floor.median(), perRound.median(), perRound.min(), perRound.max(), goal);
    };
    if (realVariants) {
        ratio("station pack download / libcurl:", station, libcurl, ratioStation, "; goal < 1.5x");
        ratio("station pack download / curl:", station, curl, ratioStationCurl, "");
    }
    ratio("station HTTP client / libcurl:", client, libcurl, ratioClient, "");
    ratio("station HTTP client / curl:", client, curl, ratioClientCurl, "");
    std::printf("processor time, all threads, median (min - max):\n");
    auto cpuLine = [](const char *label, const Stats &t) {
        std::printf("  %-52s %8.1f ms (%.1f - %.1f)\n", label, t.median(), t.min(), t.max());
    };
    if (realVariants)
        cpuLine("station pack download", stationCpu);
    cpuLine("station HTTP client", clientCpu);
    cpuLine("libcurl (this process, all threads)", libcurlCpu);
    cpuLine("curl process (with its start and exit)", curlCpu);
    if (!realVariants)
        return 0;

    // Where the station's own work goes: each step of storing one body, on
    // this thread, for the five bodies of the pack (sums per round).
    Stats parse, check, packing, sync;
    QTemporaryDir scratch;
    QList<QByteArray> bodies;
    for (int k = 1; k <= 5; ++k) {
        QFile f(packsDir + QStringLiteral("/Pack1/%1.vrf").arg(k));
        f.open(QIODevice::ReadOnly);
        bodies << f.readAll();
    }
    for (int r = 0; r < rounds; ++r) {
        double p = 0, c = 0, z = 0, y = 0;
        for (int k = 1; k <= 5; ++k) {
            const QByteArray &body = bodies[k - 1];
            const QString vrfp = scratch.filePath(QStringLiteral("%1.vrfp").arg(k));
            QElapsedTimer t;
            t.start();
            // the structure alone, pictures kept as bytes
            ParseOptions structure;
            structure.loadImages = false;
            (void)ParseVariant(body, structure);
            p += t.nsecsElapsed() / 1e6;
            t.start();
            CheckDownloadedVariant(body);
            c += t.nsecsElapsed() / 1e6;
            // A download packs into a new file; replacing the previous
            // round's file would add the replace-on-rename flush of ext4.
            QFile::remove(vrfp);
            t.start();
            PackVariantBytes(body, QStringLiteral("%1.vrf").arg(k), vrfp);
            z += t.nsecsElapsed() / 1e6;
            t.start();
            QFile out(vrfp);
            out.open(QIODevice::ReadOnly);
            ::fdatasync(out.handle());
            y += t.nsecsElapsed() / 1e6;
        }
        parse.add(p);
        check.add(c);
        packing.add(z);
        sync.add(y);
    }
    std::printf("the station's own work for the 5 bodies, one thread, %d rounds: median (min - max)\n", rounds);
    auto step = [](const char *label, const Stats &t) {
        std::printf("  %-52s %8.1f ms (%.1f - %.1f)\n", label, t.median(), t.min(), t.max());
    };
    step("read the structure (ParseVariant, pictures as text)", parse);
    step("whole check (structure + every picture as JPEG)", check);
    step("pack from memory (Deflate level 1)", packing);
    step("sync the pack file", sync);
    return 0;
}
