// The station's first start over an emulated school link, as whole
// processes: 20 ms each way (40 ms round trip), 10 Mbit/s down and 2 Mbit/s
// up, made by school_link.py, a TCP proxy on loopback in front of the
// content server (and one in front of its probe address).
//
// The station starts in a sandbox whose only installed pack is the built-in
// one; the server lists one pack of five variants (the build's sample pack
// 1). It is timed from fork() to the unmap of its loading window (the
// variant list is filled right after, on the same turn of the event loop),
// with the map of its first window noted on the way. Its floor is its own
// start-up to that first window plus the curl program fetching the same
// requests (the pack list POST, then the five files) over one connection
// through the same link, timed by curl's own -w '%{time_total}' per
// transfer (summed). Station and curl run interleaved, alternating which
// goes first; one unmeasured round of each warms the caches.
//
//   bench_school_link [PAIRS]   (default 9, at least 7; inside scripts/with-test-env)

#include "../common/BenchStats.h"
#include "NetTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// after Qt: Xlib defines Bool and Status as macros
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include "../common/ChildWindows.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using bench::Stats;

namespace {

using Clock = std::chrono::steady_clock;

struct StationRun {
    double firstWindowMs = -1; // fork to the map of its first window
    double loadedMs = -1;      // fork to the unmap of the loading window
};

// One start of the station: the times to its first window and to the end of
// its loading; negative on a failure or after 60 s.
StationRun runStation(Display *dpy, const char *exe, char **env)
{
    const Window root = DefaultRootWindow(dpy);
    XSync(dpy, True); // drop what earlier runs left
    StationRun run;
    const auto t0 = Clock::now();
    const pid_t pid = bench::startQuiet(exe, env);
    const auto since = [&t0] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
    std::vector<Window> mine; // mapped top-level windows of the child
    const int fd = ConnectionNumber(dpy);
    while (run.loadedMs < 0 && since() < 60000) {
        while (XPending(dpy) && run.loadedMs < 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && ev.xmap.event == root && !ev.xmap.override_redirect) {
                const double at = since();
                if (bench::windowPid(dpy, ev.xmap.window) == pid) {
                    mine.push_back(ev.xmap.window);
                    if (run.firstWindowMs < 0)
                        run.firstWindowMs = at;
                }
            } else if (ev.type == UnmapNotify && ev.xunmap.event == root
                       && std::find(mine.begin(), mine.end(), ev.xunmap.window) != mine.end()) {
                // the main window stays; the loading window is the one that goes
                run.loadedMs = since();
            }
        }
        if (run.loadedMs >= 0)
            break;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval tv{0, 5000};
        select(fd + 1, &fds, nullptr, nullptr, &tv);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return {}; // ended on its own
    }
    bench::stopGroup(pid);
    return run;
}

// The proxy of the link in front of targetPort; its listening port.
int startLink(QProcess &p, int targetPort)
{
    const int port = FreeLoopbackPort();
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("python3"),
            {QStringLiteral(VEMLO_SCHOOL_LINK_PY), QString::number(port), QString::number(targetPort),
             QStringLiteral("20"), QStringLiteral("10"), QStringLiteral("2")});
    if (!p.waitForReadyRead(10000) || !p.readLine().startsWith("ready"))
        return -1;
    return port;
}

void writeIni(const QString &path, const QStringList &lines)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
}

} // namespace

int main(int argc, char **argv)
{
    const int pairs = argc > 1 ? std::max(7, atoi(argv[1])) : 9;
    const QString packs = QStringLiteral(VEMLO_TEST_BINARY_DIR "/sample-packs/EGE");
    if (!QFile::exists(packs + "/Pack1/5.vrf")) {
        std::fprintf(stderr, "no sample packs in %s\n", qPrintable(packs));
        return 1;
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "bench_school_link: no X display (run inside scripts/with-test-env)\n");
        return 1;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    if (!TestCerts::get().ok) {
        std::fprintf(stderr, "cannot make certificates\n");
        return 1;
    }
    QTemporaryDir serverRoot;
    QFile accounts(serverRoot.filePath("accounts.conf"));
    accounts.open(QIODevice::WriteOnly);
    accounts.write(" = 1\n");
    accounts.close();
    DevServer server;
    if (!server.start(serverRoot.path(), DevServer::Cert::Good,
                      {"--packs", packs, "--accounts", serverRoot.filePath("accounts.conf")})) {
        std::fprintf(stderr, "cannot start the content server\n");
        return 1;
    }
    QProcess contentLink, probeLink;
    const int contentPort = startLink(contentLink, server.httpsPort());
    const int probePort = startLink(probeLink, server.httpPort());
    if (contentPort < 0 || probePort < 0) {
        std::fprintf(stderr, "cannot start the link (python3 %s)\n", VEMLO_SCHOOL_LINK_PY);
        return 1;
    }
    const QString content = QStringLiteral("https://127.0.0.1:%1").arg(contentPort);
    qint64 total = 0;
    for (int k = 1; k <= 5; ++k)
        total += QFileInfo(packs + QStringLiteral("/Pack1/%1.vrf").arg(k)).size();
    const QByteArray exe(VEMLO_STATION_EXE);
    std::printf("station %s\nlink: 20 ms each way, 10 Mbit/s down, 2 Mbit/s up\n"
                "pack of 5 variants, %lld bytes; %d interleaved pairs; median (min - max)\n",
                exe.constData(), static_cast<long long>(total), pairs);

    Stats firstWindow, loaded, curlTotal, floor, ratio;
    for (int i = -1; i < pairs; ++i) {
        // A fresh sandbox each round: a first start, only the built-in pack there.
        QTemporaryDir root;
        const QString all = root.filePath("all");
        const QString data = all + "/VemloEGEPersonal";
        QDir().mkpath(data + "/Variants/EGE/Pack0");
        QFile(data + "/Variants/EGE/Pack0/0.vrfp").open(QIODevice::WriteOnly);
        writeIni(data + "/setting.ini", {"[options]", "VerUpdate=False", "ContentServer=" + content,
                                         QStringLiteral("ProbeServer=http://127.0.0.1:%1").arg(probePort),
                                         "CaCertificates=" + TestCerts::get().caPem});
        QDir().mkpath(root.filePath("tmp"));
        std::vector<QByteArray> envStore;
        for (char **e = environ; *e; ++e) {
            const QByteArray kv(*e);
            if (kv.startsWith("ALLUSERSPROFILE=") || kv.startsWith("TMPDIR=")
                || kv.startsWith("XDG_CONFIG_HOME=") || kv.startsWith("XDG_DATA_HOME=")
                || kv.startsWith("QT_QPA_PLATFORM="))
                continue;
            envStore.push_back(kv);
        }
        envStore.push_back("ALLUSERSPROFILE=" + all.toLocal8Bit());
        envStore.push_back("TMPDIR=" + root.filePath("tmp").toLocal8Bit());
        envStore.push_back("XDG_CONFIG_HOME=" + root.filePath("config").toLocal8Bit());
        envStore.push_back("XDG_DATA_HOME=" + root.filePath("xdg").toLocal8Bit());
        std::vector<char *> env;
        for (auto &kv : envStore)
            env.push_back(kv.data());
        env.push_back(nullptr);

        const auto station = [&] { return runStation(dpy, exe.constData(), env.data()); };
        const auto curl = [&]() -> double {
            // each transfer after --next takes its options again
            const QStringList each{"-s",         "--fail", "--tlsv1.2", "--tls-max", "1.2", "--cacert",
                                   TestCerts::get().caPem, "-w", "%{time_total}\n"};
            QStringList args = each;
            args << "-d" << "TypeRequest=GetListVarPackEGE&RegLogin=" << "-o" << root.filePath("list")
                 << content + "/VemloEGEOGE/auto.php" << "--next" << each;
            for (int k = 1; k <= 5; ++k)
                args << "-o" << root.filePath(QStringLiteral("c%1.vrf").arg(k))
                     << content + QStringLiteral("/VemloEGEOGE/EGE/Pack1/%1.vrf").arg(k);
            QProcess p;
            p.start("curl", args);
            if (!p.waitForFinished(60000) || p.exitCode() != 0)
                return -1;
            const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
            if (lines.size() != 6)
                return -1;
            double ms = 0;
            for (const QByteArray &l : lines)
                ms += l.toDouble() * 1000.0;
            return ms;
        };
        StationRun s;
        double c = -1;
        if (i % 2 == 0) {
            s = station();
            c = curl();
        } else {
            c = curl();
            s = station();
        }
        const bool complete = QFile::exists(data + "/Variants/EGE/Pack1/5.vrfp");
        if (s.loadedMs < 0 || s.firstWindowMs < 0 || c < 0 || !complete) {
            std::fprintf(stderr, "round %d failed (station %.0f ms, curl %.0f ms, pack %s)\n", i, s.loadedMs,
                         c, complete ? "stored" : "missing");
            return 1;
        }
        if (i < 0)
            continue;
        firstWindow.add(s.firstWindowMs);
        loaded.add(s.loadedMs);
        curlTotal.add(c);
        floor.add(s.firstWindowMs + c);
        ratio.add(s.loadedMs / (s.firstWindowMs + c));
    }
    const auto line = [](const char *label, const Stats &t) {
        std::printf("  %-60s %8.1f ms (%.1f - %.1f)\n", label, t.median(), t.min(), t.max());
    };
    line("station, start to variant list filled", loaded);
    line("station, start to first window", firstWindow);
    line("curl program, list + 5 GETs, one connection (time_total)", curlTotal);
    line("floor: first window + curl (per round)", floor);
    std::printf("  station / floor: %.2fx (per-round ratio median %.2f, %.2f - %.2f); goal <= 1.10x\n",
                loaded.median() / floor.median(), ratio.median(), ratio.min(), ratio.max());
    contentLink.kill();
    probeLink.kill();
    contentLink.waitForFinished();
    probeLink.waitForFinished();
    XCloseDisplay(dpy);
    return 0;
}
