// Pack-list scale: what a school's growing pack list costs.
//
//  1. Start Test: FindVariantFile for the last variant of the list and
//     LoadVariant of its pack, with 10, 100 and 1000 packs listed. The floor
//     is LoadVariant alone (the pack path known); the lookup's share is the
//     difference. Sizes are interleaved round by round.
//  2. Online start with nothing new at 500 packs: the loading window's whole
//     sequence (probe, pack list request, 2500 presence checks, no rewrite of
//     Variants.ini, the variant list filled, second probe), wall and CPU time,
//     with a small and with a 15 MB setting.ini. The floor is the same
//     three requests through the station's client plus one read of the two
//     lists (the least any start must do).
//
//   bench_pack_list [ROUNDS]      (default 9, at least 7)
// Medians with min-max over the rounds.

#include "../common/BenchStats.h"
#include "CodePage.h"
#include "IniFile.h"
#include "LoadingWindow.h"
#include "NetClient.h"
#include "NetMessages.h"
#include "NetTestEnv.h"
#include "PackStore.h"
#include "VariantFormat.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

using bench::Stats;

namespace {

void print(const char *label, const Stats &s, const char *unit = "ms")
{
    std::printf("  %-58s %9.3f %s  (%.3f - %.3f)\n", label, s.median(), unit, s.min(), s.max());
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

VariantContent sampleVariant(int n)
{
    VariantContent c;
    c.Task1Text = QStringLiteral("Task 1 of variant %1").arg(n);
    c.ReadingText = QStringLiteral("A reading text. ").repeated(40);
    c.Task2Text = QStringLiteral("Task 2");
    c.Task3Text = QStringLiteral("Task 3");
    c.Task4Text = QStringLiteral("Task 4");
    for (int i = 0; i < 5; ++i) {
        c.Task2Questions[i] = QStringLiteral("question %1").arg(i + 1);
        c.Task3Items[i] = QStringLiteral("item %1").arg(i + 1);
        c.Task4Items[i] = QStringLiteral("point %1").arg(i + 1);
    }
    return c;
}

// Variants.ini as the pack download writes it, for packs 1..n after pack 0.
QByteArray packList(int n)
{
    QString t = QStringLiteral("[list]\r\nVemloEGEVarPack0=Pack0\r\n");
    for (int p = 1; p <= n; ++p)
        t += QStringLiteral("VemloEGEVarPack%1=Pack%1\r\n").arg(p);
    t += QStringLiteral("\r\n[VemloEGEVarPack0]\r\nВариант 0=Variants\\EGE\\Pack0\\0.vrfp\r\n");
    for (int p = 1; p <= n; ++p) {
        t += QStringLiteral("\r\n[VemloEGEVarPack%1]\r\n").arg(p);
        for (int k = 1; k <= 5; ++k)
            t += QStringLiteral("Вариант %1 Пакет %2=Variants\\EGE\\Pack%2\\%1.vrfp\r\n").arg(k).arg(p);
    }
    return UnicodeToCp1251(t);
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A variant file with pictures when the build's sample packs exist.
QString sampleVrf(const QString &scratch)
{
    const QString sample = QStringLiteral(VEMLO_TEST_BINARY_DIR "/sample-packs/EGE/Pack1/5.vrf");
    if (QFile::exists(sample))
        return sample;
    const QString made = scratch + "/5.vrf";
    SaveVariant(sampleVariant(5), made);
    return made;
}

int startTest(int rounds)
{
    QTemporaryDir scratch;
    const QString vrf = sampleVrf(scratch.path());
    std::printf("Start Test on the last variant (%s, %lld bytes)\n",
                vrf.contains("sample-packs") ? "sample variant with pictures" : "text-only variant",
                static_cast<long long>(QFileInfo(vrf).size()));
    const QList<int> sizes{10, 100, 1000};
    struct Setup {
        QTemporaryDir dir;
        QStringList lstPack;
        QString name;
        QString dataDir() const { return dir.path() + u'/'; }
    };
    std::vector<std::unique_ptr<Setup>> setups;
    for (int n : sizes) {
        auto s = std::make_unique<Setup>();
        writeFile(s->dataDir() + "Variants.ini", packList(n));
        const QString pack = s->dataDir() + QStringLiteral("Variants/EGE/Pack%1/5.vrfp").arg(n);
        QDir().mkpath(QFileInfo(pack).absolutePath());
        PackVariantFile(vrf, pack);
        SetVariantList(s->lstPack, s->dataDir());
        s->name = QStringLiteral("Вариант 5 Пакет %1").arg(n);
        setups.push_back(std::move(s));
    }
    const QString loadScratch = scratch.path() + "/load/";
    std::vector<Stats> lookup(sizes.size()), whole(sizes.size()), floor(sizes.size());
    for (int r = 0; r < rounds; ++r) {
        for (int j = 0; j < int(sizes.size()); ++j) {
            const int i = (r % 2) ? int(sizes.size()) - 1 - j : j; // alternate the order
            Setup &s = *setups[size_t(i)];
            const QString pack = s.dataDir() + QStringLiteral("Variants/EGE/Pack%1/5.vrfp").arg(sizes[i]);
            QElapsedTimer t;
            // Floor: the load with the path known.
            t.start();
            (void)LoadVariant(pack, loadScratch);
            floor[size_t(i)].add(t.nsecsElapsed() / 1e6);
            // Start Test: the lookup, then the load.
            t.start();
            const QString rel = FindVariantFile(s.name, s.lstPack, s.dataDir()).value_or(QString());
            lookup[size_t(i)].add(t.nsecsElapsed() / 1e6);
            (void)LoadVariant(PackFilePath(s.dataDir(), rel), loadScratch);
            whole[size_t(i)].add(t.nsecsElapsed() / 1e6);
            if (PackFilePath(s.dataDir(), rel) != pack) {
                std::fprintf(stderr, "lookup found %s\n", qPrintable(rel));
                return 1;
            }
        }
    }
    for (size_t i = 0; i < size_t(sizes.size()); ++i) {
        std::printf(" %d packs (%lld bytes of Variants.ini)\n", sizes[int(i)],
                    static_cast<long long>(QFileInfo(setups[i]->dataDir() + "Variants.ini").size()));
        print("FindVariantFile alone", lookup[i]);
        print("Start Test: FindVariantFile + LoadVariant", whole[i]);
        print("floor: LoadVariant with the path known", floor[i]);
    }
    std::printf("  Start Test at 1000 packs / at 10 packs: %.2fx (goal <= 1.5x)\n",
                whole[2].median() / whole[0].median());
    return 0;
}

int onlineStart(int rounds)
{
    const int packs = 500;
    std::printf("Online start with nothing new, %d packs listed\n", packs);
    QTemporaryDir root;
    const QString packsDir = root.filePath("EGE");
    {
        // Tiny variants: this part measures the list, not the transfer.
        const QByteArray body = SerializeVariant(sampleVariant(1));
        for (int p = 0; p <= packs; ++p)
            for (int k = p == 0 ? 0 : 1; k <= (p == 0 ? 0 : 5); ++k)
                writeFile(packsDir + QStringLiteral("/Pack%1/%2.vrf").arg(p).arg(k), body);
        QStringList numbers;
        for (int p = 1; p <= packs; ++p)
            numbers << QString::number(p);
        writeFile(root.filePath("accounts.conf"), " = " + numbers.join(',').toLatin1() + "\n");
    }
    DevServer server;
    if (!server.start(root.path(), DevServer::Cert::Good,
                      {"--packs", packsDir, "--accounts", root.filePath("accounts.conf")})) {
        std::fprintf(stderr, "cannot start the content server\n");
        return 1;
    }
    QTemporaryDir data;
    const QString dataDir = data.path() + u'/';
    const QString small = dataDir + "setting.ini";
    const QString big = dataDir + "big/setting.ini";
    for (const QString &settings : {small, big}) {
        IniWriteString(settings, "options", "ContentServer", server.contentUrl());
        IniWriteString(settings, "options", "ProbeServer", server.probeUrl());
        IniWriteString(settings, "options", "CaCertificates", TestCerts::get().caPem);
    }
    {
        // 15 MB of other sections after the options.
        QFile f(big);
        f.open(QIODevice::Append);
        QByteArray filler;
        for (int i = 0; filler.size() < 15 * 1024 * 1024; ++i)
            filler += QStringLiteral("[other%1]\r\nkey=%2\r\n").arg(i).arg(QString(40, u'x')).toLatin1();
        f.write(filler);
    }
    int terminated = 0;
    auto runStart = [&](const QString &settings, double *wall, double *cpu) {
        NetClient net(settings);
        QWidget main;
        QComboBox combo(&main);
        QStringList lst;
        LoadingContext ctx{&net, dataDir, &main, [&] { ++terminated; }};
        LoadingWindow form(ctx);
        QObject::connect(&form, &LoadingWindow::variantsCleared, &combo, &QComboBox::clear);
        QObject::connect(&form, &LoadingWindow::variantsLoaded, &main, [&] {
            SetListInComboBox(&combo, nullptr, dataDir);
            SetVariantList(lst, dataDir);
        });
        main.setEnabled(false);
        QEventLoop loop;
        QObject::connect(&form, &LoadingWindow::finished, &loop, &QEventLoop::quit);
        const double c0 = cpuMs();
        QElapsedTimer t;
        t.start();
        form.loadVariants();
        loop.exec();
        *wall = t.nsecsElapsed() / 1e6;
        *cpu = cpuMs() - c0;
        return combo.count();
    };
    double wall = 0, cpu = 0;
    std::printf("  first start (downloads %d variants): ", packs * 5 + 1);
    std::fflush(stdout);
    int items = runStart(small, &wall, &cpu);
    std::printf("%.0f ms wall, %.0f ms CPU, %d variants listed\n", wall, cpu, items);
    if (items != packs * 5 + 1 || terminated) {
        std::fprintf(stderr, "first start failed\n");
        return 1;
    }
    const QString listPath = PackListPath(dataDir);
    struct stat before{};
    ::stat(QFile::encodeName(listPath).constData(), &before);

    Stats wallSmall, cpuSmall, wallBig, cpuBig, wallFloor, cpuFloor;
    for (int r = 0; r < rounds; ++r) {
        for (int j = 0; j < 3; ++j) {
            const int which = (r % 2) ? 2 - j : j;
            if (which == 0) {
                runStart(small, &wall, &cpu);
                wallSmall.add(wall);
                cpuSmall.add(cpu);
            } else if (which == 1) {
                runStart(big, &wall, &cpu);
                wallBig.add(wall);
                cpuBig.add(cpu);
            } else {
                NetClient net(small);
                QComboBox combo;
                QStringList lst;
                const double c0 = cpuMs();
                QElapsedTimer t;
                t.start();
                WaitFor(net.NetChecking());
                net.SetContentServerHeaders();
                const NetResult list = WaitFor(net.postForm(
                    net.contentUrl("/VemloEGEOGE/auto.php"),
                    {{"TypeRequest", "GetListVarPackEGE"}, {"RegLogin", ""}}, LoadingWindow::kMaxListBytes));
                SetListInComboBox(&combo, nullptr, dataDir);
                SetVariantList(lst, dataDir);
                WaitFor(net.NetChecking());
                wallFloor.add(t.nsecsElapsed() / 1e6);
                cpuFloor.add(cpuMs() - c0);
                if (!list.ok)
                    return 1;
            }
        }
    }
    struct stat after{};
    ::stat(QFile::encodeName(listPath).constData(), &after);
    print("station, setting.ini small: wall", wallSmall);
    print("station, setting.ini small: CPU", cpuSmall);
    print("station, setting.ini 15 MB: wall", wallBig);
    print("station, setting.ini 15 MB: CPU", cpuBig);
    print("floor (probe, list request, probe, lists read once): wall", wallFloor);
    print("floor: CPU", cpuFloor);
    std::printf("  station / floor (wall, small setting.ini): %.2fx\n", wallSmall.median() / wallFloor.median());
    std::printf("  Variants.ini rewritten by the %d starts with nothing new: %s\n", rounds * 2,
                (after.st_ino == before.st_ino && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                 after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
                    ? "no"
                    : "YES");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = std::max(7, argc > 1 ? atoi(argv[1]) : 9);
    if (!TestCerts::get().ok) {
        std::fprintf(stderr, "cannot make certificates\n");
        return 1;
    }
    SetNetMessageHandler([](NetMsgKind, const QString &c, const QString &t) {
        std::fprintf(stderr, "message: %s: %s\n", qPrintable(c), qPrintable(t));
        return true;
    });
    std::printf("%d rounds, medians (min - max)\n", rounds);
    if (int rc = startTest(rounds))
        return rc;
    return onlineStart(rounds);
}
