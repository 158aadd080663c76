// Cold start of the station against a bare Qt window, as whole processes.
//
//   bench_cold_start [pairs=10] [packs=10,1000] [station-exe] [bare-exe]
//
// Run inside scripts/with-test-env (an X display and a sound server). For
// each pack count a sandbox data folder lists that many packs; then the
// station and bench_bare_window (a QWidget of 819 x 547 built from the same
// Qt) are started in turn, alternating which goes first, and timed from
// fork() to the MapNotify of their first top-level window (matched by
// _NET_WM_PID). Each process is ended once its window is mapped. Prints the
// median with min-max of each and the ratio of the medians.

#include "../common/BenchStats.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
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

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from fork to the map of the child's first top-level window;
// negative on a timeout or a failed start.
double timeToMap(Display *dpy, const char *exe, char **env)
{
    const Window root = DefaultRootWindow(dpy);
    XSync(dpy, True); // drop what earlier runs left
    const auto t0 = Clock::now();
    const pid_t pid = bench::startQuiet(exe, env);
    double ms = -1;
    const int fd = ConnectionNumber(dpy);
    while (ms < 0) {
        const double waited = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (waited > 30000)
            break;
        while (XPending(dpy) && ms < 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != MapNotify || ev.xmap.event != root || ev.xmap.override_redirect)
                continue;
            const auto at = Clock::now();
            if (bench::windowPid(dpy, ev.xmap.window) == pid)
                ms = std::chrono::duration<double, std::milli>(at - t0).count();
        }
        if (ms >= 0)
            break;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval tv{0, 20000};
        select(fd + 1, &fds, nullptr, nullptr, &tv);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return -1; // ended without a window
    }
    bench::stopGroup(pid);
    return ms;
}

using bench::Stats;

void writeCp1251(const QString &path, const QStringList &lines)
{
    // the pack captions are kept ASCII here, so Latin-1 is the same bytes
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
}

// A data folder that lists `packs` packs (one variant each, files present).
QByteArray makeSandbox(const QString &root, int packs)
{
    const QString all = root + QStringLiteral("/all");
    const QString data = all + QStringLiteral("/VemloEGEPersonal");
    QDir().mkpath(data);
    QStringList ini{QStringLiteral("[list]")};
    QStringList sections;
    for (int i = 0; i < packs; ++i) {
        ini << QStringLiteral("VemloEGEVarPack%1=Pack%1").arg(i);
        sections << QStringLiteral("[VemloEGEVarPack%1]").arg(i)
                 << QStringLiteral("Variant %1=Variants\\EGE\\Pack%1\\1.vrfp").arg(i);
        const QString dir = data + QStringLiteral("/Variants/EGE/Pack%1").arg(i);
        QDir().mkpath(dir);
        QFile pack(dir + QStringLiteral("/1.vrfp"));
        pack.open(QIODevice::WriteOnly);
        pack.write("PK\x05\x06", 4);
        pack.write(QByteArray(18, '\0'));
    }
    writeCp1251(data + QStringLiteral("/Variants.ini"), ini + sections);
    writeCp1251(data + QStringLiteral("/setting.ini"),
                {QStringLiteral("[options]"), QStringLiteral("VerUpdate=False"),
                 QStringLiteral("ContentServer=https://127.0.0.1:9"),
                 QStringLiteral("ProbeServer=http://127.0.0.1:9")});
    QDir().mkpath(root + QStringLiteral("/tmp"));
    return all.toLocal8Bit();
}

} // namespace

int main(int argc, char **argv)
{
    const int pairs = argc > 1 ? std::max(7, atoi(argv[1])) : 10;
    QList<int> packCounts{10, 1000};
    if (argc > 2) {
        packCounts.clear();
        for (const QString &n : QString::fromLocal8Bit(argv[2]).split(u','))
            packCounts << n.toInt();
    }
    const QByteArray station = argc > 3 ? QByteArray(argv[3]) : QByteArray(VEMLO_STATION_EXE);
    const QByteArray bare = argc > 4 ? QByteArray(argv[4]) : QByteArray(VEMLO_BARE_WINDOW_EXE);
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "bench_cold_start: no X display (run inside scripts/with-test-env)\n");
        return 1;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    std::printf("station %s\nbare    %s\n%d interleaved pairs, fork to first MapNotify; median (min-max)\n",
                station.constData(), bare.constData(), pairs);

    for (const int packs : packCounts) {
        QTemporaryDir root;
        const QByteArray all = makeSandbox(root.path(), packs);
        // the same environment for both contenders
        std::vector<QByteArray> envStore;
        for (char **e = environ; *e; ++e) {
            const QByteArray kv(*e);
            if (kv.startsWith("ALLUSERSPROFILE=") || kv.startsWith("TMPDIR=") || kv.startsWith("XDG_CONFIG_HOME=")
                || kv.startsWith("XDG_DATA_HOME=") || kv.startsWith("QT_QPA_PLATFORM="))
                continue;
            envStore.push_back(kv);
        }
        envStore.push_back("ALLUSERSPROFILE=" + all);
        envStore.push_back("TMPDIR=" + root.path().toLocal8Bit() + "/tmp");
        envStore.push_back("XDG_CONFIG_HOME=" + root.path().toLocal8Bit() + "/config");
        envStore.push_back("XDG_DATA_HOME=" + root.path().toLocal8Bit() + "/xdg");
        std::vector<char *> env;
        for (auto &kv : envStore)
            env.push_back(kv.data());
        env.push_back(nullptr);

        // one unmeasured start of each: file cache and font cache
        timeToMap(dpy, station.constData(), env.data());
        timeToMap(dpy, bare.constData(), env.data());
        Stats st, br;
        int failed = 0;
        for (int i = 0; i < pairs; ++i) {
            const bool stationFirst = i % 2 == 0;
            for (int j = 0; j < 2; ++j) {
                const bool isStation = (j == 0) == stationFirst;
                const double ms = timeToMap(dpy, isStation ? station.constData() : bare.constData(), env.data());
                if (ms < 0)
                    ++failed;
                else
                    (isStation ? st : br).v.push_back(ms);
            }
        }
        std::printf("\n%d packs listed\n", packs);
        std::printf("  station %8.1f ms (%.1f-%.1f)\n", st.median(), st.min(), st.max());
        std::printf("  bare    %8.1f ms (%.1f-%.1f)\n", br.median(), br.min(), br.max());
        std::printf("  ratio   %8.2f\n", br.median() > 0 ? st.median() / br.median() : 0.0);
        if (failed)
            std::printf("  %d start(s) showed no window within 30 s\n", failed);
    }
    XCloseDisplay(dpy);
    return 0;
}
