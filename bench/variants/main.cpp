// Load time of a variant pack.
//
//   bench_variants [pack.vrfp] [rounds]
//
// Without a pack the largest sample pack is used. Prints the median of
// `rounds` runs (default 30) for:
//   floor      open the archive, inflate the entry, Base64-decode its bytes
//   parse      inflate + parse in memory, pictures decoded to bytes only
//   LoadVariant   the full load: extract to the scratch folder, parse, each
//                 picture through out<k>.jpg into a QImage, clean up
//   jpeg       decoding the six JPEG pictures alone (from memory), each
//              dropped at once, and all six kept as a load keeps them

#include "VariantFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QByteArray inflateEntry(const QString &pack)
{
    const QString entry = QFileInfo(pack).fileName().left(1) + ".vrf";
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(pack).constData(), ZIP_RDONLY, &err);
    if (!za)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(za, entry.toUtf8().constData(), 0, &st) == 0) {
        zip_file_t *zf = zip_fopen(za, entry.toUtf8().constData(), 0);
        if (zf) {
            out.resize(qsizetype(st.size));
            const zip_int64_t n = zip_fread(zf, out.data(), st.size);
            out.resize(n < 0 ? 0 : qsizetype(n));
            zip_fclose(zf);
        }
    }
    zip_discard(za);
    return out;
}

double medianMs(int rounds, const std::function<void()> &f)
{
    std::vector<double> t;
    f(); // warm-up
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString pack = args.size() > 1 ? args[1] : largestSamplePack();
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 30;
    if (pack.isEmpty() || !QFileInfo::exists(pack)) {
        fprintf(stderr, "bench_variants: no pack (give one, or build vemlo_sample_packs)\n");
        return 1;
    }
    QTemporaryDir scratch;
    const QByteArray vrf = inflateEntry(pack);
    const VariantContent content = LoadVariant(pack, scratch.path());
    qint64 jpegBytes = 0;
    for (int k = 1; k <= kVariantPictureCount; ++k)
        jpegBytes += content.pictureData(k).size();

    volatile qsizetype sink = 0;
    const double floorMs = medianMs(rounds, [&] {
        const QByteArray data = inflateEntry(pack);
        sink = sink + QByteArray::fromBase64(data).size();
    });
    const double parseMs = medianMs(rounds, [&] {
        ParseOptions o;
        o.loadImages = false;
        sink = sink + ParseVariant(ReadVariantEntry(pack), o).pictureData(1).size();
    });
    const double loadMs = medianMs(rounds, [&] {
        sink = sink + LoadVariant(pack, scratch.path()).picture(1).width();
    });
    const QByteArray entry = ReadVariantEntry(pack);
    const double memImagesMs = medianMs(rounds, [&] {
        sink = sink + ParseVariant(entry, QString()).picture(1).width();
    });
    const double fileImagesMs = medianMs(rounds, [&] {
        sink = sink + ParseVariant(entry, scratch.path()).picture(1).width();
    });
    const double jpegMs = medianMs(rounds, [&] {
        for (int k = 1; k <= kVariantPictureCount; ++k)
            if (content.hasPicture(k))
                sink = sink + QImage::fromData(content.pictureData(k), "JPEG").width();
    });

    const double jpegKeptMs = medianMs(rounds, [&] {
        std::array<QImage, kVariantPictureCount> kept;
        for (int k = 1; k <= kVariantPictureCount; ++k)
            if (content.hasPicture(k))
                kept[size_t(k - 1)] = QImage::fromData(content.pictureData(k), "JPEG");
        sink = sink + kept[0].width();
    });

    printf("pack            %s\n", qPrintable(QDir::toNativeSeparators(pack)));
    printf("pack bytes      %lld, variant file %lld bytes, pictures %lld bytes\n",
           QFileInfo(pack).size(), (long long)vrf.size(), (long long)jpegBytes);
    printf("rounds          %d (median)\n", rounds);
    printf("floor           %8.3f ms  (inflate + Base64 decode)\n", floorMs);
    printf("parse           %8.3f ms  (inflate + parse, no image decoding)  ratio %.2f\n", parseMs,
           parseMs / floorMs);
    printf("LoadVariant     %8.3f ms  (full load with JPEG decoding)        ratio %.2f\n", loadMs,
           loadMs / floorMs);
    printf("parse+images    %8.3f ms  (parse from memory, pictures decoded in memory)\n", memImagesMs);
    printf("parse+files     %8.3f ms  (parse from memory, pictures through out<k>.jpg)\n", fileImagesMs);
    printf("jpeg            %8.3f ms  (JPEG decoding alone, one image at a time)\n", jpegMs);
    printf("jpeg kept       %8.3f ms  (JPEG decoding alone, all six images kept)\n", jpegKeptMs);
    printf("LoadVariant - jpeg kept %7.3f ms  (the load without making the images)  ratio %.2f\n",
           loadMs - jpegKeptMs, (loadMs - jpegKeptMs) / floorMs);
    return 0;
}
