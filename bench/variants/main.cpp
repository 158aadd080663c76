// Variant load against its floor, and how load time and memory grow with the
// size of the pictures.
//
//   bench_variants [pairs=10] [pack.vrfp ...]
//
// Without packs, three are made in a temporary folder with six JPEG pictures
// of 1, 4 and 15 MB in all (plus the largest sample pack when it is built).
// For each pack the contenders run interleaved, in alternating order, for
// `pairs` rounds; every line gives the median and min-max:
//   floor   open the archive, inflate the entry with libdeflate in one
//           call, decode every Base64 character of it with a plain table
//           decoder: the least any reader of this format must do
//   floor zlib  the same with zlib's inflate, for comparison
//   wait    what the student waits on at "Start Test": LoadVariant with the
//           pictures left as text (inflate, parse) and the start of the
//           picture decoding (Base64, characters, JPEG) on the worker threads
//   full    the load until every picture is decoded to the size it is
//           shown at (the decoding the countdown hides)
//   sequential  the former way: the six pictures decoded one after another
//           at full size (from memory), for comparison
// Then, in a child process per pack, the peak resident memory (VmHWM) a
// load adds: the station's way (pictures at shown size) and full-size images.

#include "VariantFormat.h"
#include "VariantPictures.h"
#include "../common/BenchPack.h"
#include "../common/BenchStats.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The sizes the exam pages show the pictures at (the label areas of the
// main window).
const PictureBoxes kShownBoxes = {QSize(298, 258), QSize(328, 248), QSize(328, 248),
                                  QSize(328, 248), QSize(228, 148), QSize(228, 148)};

// ---- floor ---------------------------------------------------------------------

// The station's table decoder: a 256-entry table, one step a character.
size_t tableBase64(const unsigned char *in, size_t n, unsigned char *out)
{
    return size_t(DecodeBase64Loose(QByteArrayView(reinterpret_cast<const char *>(in), qsizetype(n)),
                                    reinterpret_cast<char *>(out)));
}

// Opens the archive and takes the entry's deflated bytes into a buffer of
// their size, unzeroed; `inflateOnce` fills a buffer of the known size from
// them; then every Base64 character is decoded. No CRC check.
template <typename Inflate>
size_t floorLoad(const QString &pack, Inflate inflateOnce)
{
    const QByteArray entry = (QFileInfo(pack).fileName().left(1) + ".vrf").toUtf8();
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(pack).constData(), ZIP_RDONLY, &err);
    if (!za)
        return 0;
    zip_stat_t st;
    size_t decoded = 0;
    if (zip_stat(za, entry.constData(), 0, &st) == 0) {
        zip_file_t *zf = zip_fopen(za, entry.constData(), ZIP_FL_COMPRESSED);
        const std::unique_ptr<unsigned char[]> packed(new unsigned char[st.comp_size]),
            plain(new unsigned char[st.size]), out(new unsigned char[st.size * 3 / 4 + 4]);
        if (zf && zip_fread(zf, packed.get(), st.comp_size) == zip_int64_t(st.comp_size))
            decoded = tableBase64(plain.get(), inflateOnce(packed.get(), size_t(st.comp_size), plain.get(),
                                                           size_t(st.size)),
                                  out.get());
        if (zf)
            zip_fclose(zf);
    }
    zip_discard(za);
    return decoded;
}

// libdeflate, one call: the fastest inflate on this system (the floor).
size_t inflateLibdeflate(const unsigned char *in, size_t n, unsigned char *out, size_t size)
{
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    size_t got = 0;
    if (libdeflate_deflate_decompress(d, in, n, out, size, &got) != LIBDEFLATE_SUCCESS)
        got = 0;
    libdeflate_free_decompressor(d);
    return got;
}

// zlib, one call with the whole input and output (shown for comparison).
size_t inflateZlib(const unsigned char *in, size_t n, unsigned char *out, size_t size)
{
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS); // a ZIP entry is raw Deflate
    z.next_in = const_cast<unsigned char *>(in);
    z.avail_in = uInt(n);
    z.next_out = out;
    z.avail_out = uInt(size);
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return z.total_out;
}

// ---- contenders ------------------------------------------------------------------

using bench::Stats;

double timeMs(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

void printLine(const char *name, const Stats &s, const Stats *floor, const char *what)
{
    std::printf("  %-11s %9.2f ms (%8.2f-%8.2f)", name, s.median(), s.min(), s.max());
    if (floor)
        std::printf("  %5.2fx", s.median() / floor->median());
    else
        std::printf("        ");
    std::printf("  %s\n", what);
}

// ---- packs ---------------------------------------------------------------------

QString largestSamplePack()
{
#ifdef VEMLO_SAMPLE_PACKS_DIR
    QString best;
    qint64 size = -1;
    QDirIterator it(QStringLiteral(VEMLO_SAMPLE_PACKS_DIR "/Variants"), {"*.vrfp"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        if (fi.size() > size) {
            size = fi.size();
            best = fi.filePath();
        }
    }
    return best;
#else
    return {};
#endif
}

using bench::vmHwmKb;

// Peak memory a load adds: the station's way (shown) or with full-size
// images, in the child process that runs this.
long loadAndMeasure(const QString &pack, const QString &scratch, bool shown)
{
    const long before = vmHwmKb();
    std::array<QImage, kVariantPictureCount> kept;
    if (shown) {
        std::array<QByteArray, kVariantPictureCount> texts;
        ParseOptions o;
        o.pictureTexts = &texts;
        LoadVariant(pack, scratch, o);
        VariantPictureDecoding d(texts, kShownBoxes, VariantPictureDecoding::From::PictureTextInPlace);
        for (int k = 1; k <= kVariantPictureCount; ++k)
            kept[size_t(k - 1)] = d.picture(k);
    } else {
        ParseOptions o;
        o.loadImages = false;
        const VariantContent c = LoadVariant(pack, scratch, o);
        for (int k = 1; k <= kVariantPictureCount; ++k)
            kept[size_t(k - 1)] = QImage::fromData(c.pictureData(k), "JPEG");
    }
    return vmHwmKb() - before;
}

// Runs the measurement in a fresh process, so every load starts from the
// same footprint.
long peakAddedKb(const QString &pack, bool shown)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--peak"), shown ? QStringLiteral("shown") : QStringLiteral("full"), pack});
    p.waitForFinished(300000);
    return p.readAllStandardOutput().trimmed().toLong();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no window is needed
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir work;
    const QString scratch = work.filePath(QStringLiteral("scratch"));
    if (args.size() == 4 && args[1] == QLatin1String("--peak")) {
        std::printf("%ld\n", loadAndMeasure(args[3], scratch, args[2] == QLatin1String("shown")));
        return 0;
    }
    const int pairs = args.size() > 1 ? std::max(7, args[1].toInt()) : 10;
    QStringList packs = args.mid(2);
    if (packs.isEmpty()) {
        std::printf("making packs with 1, 4 and 15 MB of pictures...\n");
        for (const double mb : {1.0, 4.0, 15.0})
            packs << benchpack::makePack(work.path(), mb);
        const QString sample = largestSamplePack();
        if (!sample.isEmpty())
            packs << sample;
    }
    std::printf("%d interleaved pairs per pack, alternating order; median (min-max), ratio to floor\n",
                pairs);
    std::printf("worker threads: %d\n\n", QThreadPool::globalInstance()->maxThreadCount());

    for (const QString &pack : packs) {
        ParseOptions probeOptions;
        probeOptions.loadImages = false;
        const VariantContent probe = LoadVariant(pack, scratch, probeOptions);
        qint64 jpegBytes = 0;
        for (int k = 1; k <= kVariantPictureCount; ++k)
            jpegBytes += probe.pictureData(k).size();
        std::fflush(stdout);
        std::printf("%s\n  pack %.2f MB, pictures %.2f MB\n", qPrintable(QDir::toNativeSeparators(pack)),
                    QFileInfo(pack).size() / 1048576.0, jpegBytes / 1048576.0);

        volatile size_t sink = 0;
        Stats floor, floorZlib, wait, full, sequential;
        const std::function<void()> runs[5] = {
            [&] { floor.add(timeMs([&] { sink = sink + floorLoad(pack, inflateLibdeflate); })); },
            [&] { floorZlib.add(timeMs([&] { sink = sink + floorLoad(pack, inflateZlib); })); },
            [&] {
                std::unique_ptr<VariantPictureDecoding> d;
                wait.add(timeMs([&] {
                    std::array<QByteArray, kVariantPictureCount> texts;
                    ParseOptions o;
                    o.pictureTexts = &texts;
                    sink = sink + size_t(LoadVariant(pack, scratch, o).Task1Text.size());
                    d = std::make_unique<VariantPictureDecoding>(texts, kShownBoxes,
                                                                 VariantPictureDecoding::From::PictureTextInPlace);
                }));
                d->waitForFinished(); // not the student's wait; kept out of the next round
            },
            [&] {
                full.add(timeMs([&] {
                    std::array<QByteArray, kVariantPictureCount> texts;
                    ParseOptions o;
                    o.pictureTexts = &texts;
                    sink = sink + size_t(LoadVariant(pack, scratch, o).Task1Text.size());
                    VariantPictureDecoding d(texts, kShownBoxes, VariantPictureDecoding::From::PictureTextInPlace);
                    sink = sink + size_t(d.picture(1).width());
                }));
            },
            [&] {
                sequential.add(timeMs([&] {
                    ParseOptions o;
                    o.loadImages = false;
                    const VariantContent c = LoadVariant(pack, scratch, o);
                    for (int k = 1; k <= kVariantPictureCount; ++k)
                        sink = sink + size_t(QImage::fromData(c.pictureData(k), "JPEG").width());
                }));
            }};
        for (const auto &r : runs)
            r(); // warm-up: file cache, libraries, thread pool
        for (auto &s : {&floor, &floorZlib, &wait, &full, &sequential})
            s->v.clear();
        for (int i = 0; i < pairs; ++i) {
            if (i % 2 == 0)
                for (int j = 0; j < 5; ++j)
                    runs[j]();
            else
                for (int j = 4; j >= 0; --j)
                    runs[j]();
        }
        printLine("floor", floor, nullptr, "open, libdeflate inflate, table Base64 decode");
        printLine("floor zlib", floorZlib, &floor, "the same with zlib's inflate");
        printLine("wait", wait, &floor, "what the student waits on");
        printLine("full", full, &floor, "until every picture is decoded at shown size");
        printLine("sequential", sequential, &floor, "the six pictures one after another at full size");
        const long shownKb = peakAddedKb(pack, true);
        const long fullKb = peakAddedKb(pack, false);
        std::printf("  peak memory added by a load: %.1f MB at shown size, %.1f MB with full-size images\n\n",
                    shownKb / 1024.0, fullKb / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
