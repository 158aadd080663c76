// One operation's read of a large setting.ini: IniDocument opened once and
// the options an operation asks for (proxy, servers, CA file, login) read
// from it, against the floor: the file's bytes read into memory and split
// into lines (the least any reader of a line-based file must do).
//
// Two files of 15 MB: the options section first, as the station writes it,
// then about 250,000 other sections; and the options section last, behind
// all of them (the worst place for a lookup). Contenders run interleaved,
// alternating which goes first, each run in a fresh child process; CPU time,
// medians with min-max.
//
//   bench_ini_read [ROUNDS]     (default 9, at least 7)

#include "../common/BenchStats.h"
#include "IniFile.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using bench::Stats;

namespace {

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

const char *const kKeys[] = {"ProxyCon", "ProxyIP", "ProxyPort", "ContentServer", "ProbeServer",
                             "CaCertificates", "Login"};

QByteArray options()
{
    return "[options]\r\nProxyCon=False\r\nContentServer=https://127.0.0.1:8443\r\n"
           "ProbeServer=http://127.0.0.1:8080\r\nLogin=school\r\n";
}

QByteArray filler(qint64 bytes)
{
    QByteArray f;
    f.reserve(bytes + 100);
    for (int i = 0; f.size() < bytes; ++i)
        f += "[other" + QByteArray::number(i) + "]\r\nkey=" + QByteArray(40, 'x') + "\r\n";
    return f;
}

// Runs work in a child process of its own and gives its CPU time: every
// contender starts from the same fresh allocator, as an operation of the
// station does, instead of from what the one before left behind.
template<typename Work>
bool inChild(Work work, double *ms)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const double c0 = cpuMs();
        const bool ok = work();
        const double spent = ok ? cpuMs() - c0 : -1;
        (void)!::write(fds[1], &spent, sizeof spent);
        ::_exit(0);
    }
    ::close(fds[1]);
    double spent = -1;
    const bool got = pid > 0 && ::read(fds[0], &spent, sizeof spent) == sizeof spent;
    ::close(fds[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    *ms = spent;
    return got && spent >= 0;
}

// The floor: read the bytes, find every line (LF, CR LF or CR alone).
qsizetype floorRead(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = f.readAll();
    std::vector<QByteArrayView> lines;
    const char *const end = data.constData() + data.size();
    const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    for (const char *line = data.constData(); line < end;) {
        const char *next = std::find_if(line, end, isBreak);
        if (next < end)
            next += (*next == '\r' && next + 1 < end && next[1] == '\n') ? 2 : 1;
        lines.emplace_back(line, next - line);
        line = next;
    }
    return qsizetype(lines.size());
}

// The station: one document per operation, the options read from it.
int stationRead(const QString &path)
{
    IniDocument ini(path);
    int found = 0;
    for (const char *key : kKeys)
        found += !ini.readString(QStringLiteral("options"), QLatin1String(key), QStringLiteral("\x01"))
                      .startsWith(u'\x01');
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = std::max(7, argc > 1 ? atoi(argv[1]) : 9);
    QTemporaryDir dir;
    const QByteArray rest = filler(15 * 1024 * 1024);
    const QString first = dir.filePath("first.ini"), last = dir.filePath("last.ini");
    for (const auto &[path, data] : {std::pair{first, options() + rest}, std::pair{last, rest + options()}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("setting.ini of %lld bytes, %d rounds, thread CPU ms: median (min - max)\n",
                static_cast<long long>(QFileInfo(first).size()), rounds);
    for (const QString &path : {first, last}) {
        Stats station, floor, ratio;
        for (int r = 0; r < rounds; ++r) {
            double s = 0, f = 0;
            auto runStation = [&] {
                return inChild([&] { return stationRead(path) == 4; }, &s);
            };
            auto runFloor = [&] {
                return inChild([&] { return floorRead(path) > 0; }, &f);
            };
            const bool ok = r % 2 ? (runFloor() && runStation()) : (runStation() && runFloor());
            if (!ok) {
                std::fprintf(stderr, "round %d: wrong result\n", r);
                return 1;
            }
            station.add(s);
            floor.add(f);
            ratio.add(s / f);
        }
        std::printf(" options section %s\n", path == first ? "first" : "last");
        std::printf("  %-46s %8.1f (%.1f - %.1f)\n", "station: IniDocument + 7 option reads", station.median(),
                    station.min(), station.max());
        std::printf("  %-46s %8.1f (%.1f - %.1f)\n", "floor: read the bytes, split the lines", floor.median(),
                    floor.min(), floor.max());
        std::printf("  station / floor: %.2fx (per-round %.2f - %.2f)\n", station.median() / floor.median(),
                    ratio.min(), ratio.max());
    }
    return 0;
}
