// Writes the seed lists of the fuzz targets: small inputs of every kind made
// here from the test fixtures (variants of both formats, packs deflated and
// stored, WAV files plain and extensible), plus the files found under the
// folders named on the command line (the sample packs).
//   fuzz_seeds <out dir> [<folder>...]
// <out dir>/<target>.seeds lists the seeds of each target, comma-separated,
// for libFuzzer's -seed_inputs=@<file>.

#include "VariantFormat.h"
#include "VariantTestData.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <zip.h>

#include <cstdio>

namespace {

// How much of a sample variant file a seed takes: the texts and the start of
// the first picture.
constexpr qint64 kSampleStart = 64 * 1024 - 1;

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A pack whose entry is stored, not deflated.
QByteArray storedPack(const QByteArray &variant)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t *za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_source_t *entry = zip_source_buffer(za, variant.constData(), zip_uint64_t(variant.size()), 0);
    const zip_int64_t index = zip_file_add(za, "1.vrf", entry, 0);
    zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    zip_close(za);
    zip_stat_t st;
    zip_stat_init(&st);
    zip_source_stat(buffer, &st);
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    zip_source_open(buffer);
    zip_source_read(buffer, bytes.data(), st.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// Smaller pictures and audio than the fixtures', so that a seed is quick to run.
VariantContent small(VariantContent c)
{
    for (int k = 1; k <= kVariantPictureCount; ++k)
        if (c.hasPicture(k))
            testdata::setPicture(c, k, testdata::jpeg(k, 8, 8));
    for (QByteArray &wav : c.InterviewAudio)
        if (!wav.isEmpty())
            wav = testdata::wav(3);
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <out dir> [<folder>...]\n");
        return 2;
    }
    const QDir out(args[1]);
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    QStringList reader, pack, wav;
    bool ok = true;
    const auto add = [&](QStringList &list, const QString &name, const QByteArray &bytes) {
        const QString path = out.filePath(name);
        ok = write(path, bytes) && ok;
        list << path;
    };
    // the reader's first byte picks its way of taking the pictures
    const QByteArray classic = SerializeVariant(small(testdata::variant(0x2D)));
    const QByteArray y2022 = SerializeVariant(small(testdata::variant2022(0x11, 0x05)));
    add(reader, QStringLiteral("classic.vrf"), '\0' + classic);
    add(reader, QStringLiteral("classic-texts.vrf"), '\1' + classic);
    add(reader, QStringLiteral("y2022.vrf"), '\0' + y2022);
    add(reader, QStringLiteral("y2022-texts.vrf"), '\1' + y2022);
    add(pack, QStringLiteral("deflated.vrfp"),
        PackEntryArchive(DeflateVariantBytes(classic), QStringLiteral("1.vrf")));
    add(pack, QStringLiteral("stored.vrfp"), storedPack(y2022));
    add(wav, QStringLiteral("mono.wav"), testdata::wav(3));
    add(wav, QStringLiteral("stereo-8bit.wav"), testdata::wav(2, 2, 22050, 8));
    {
        QByteArray ext = testdata::wav(2);
        QByteArray fmt = ext.mid(20, 16);
        fmt[0] = char(0xFE);
        fmt[1] = char(0xFF);
        fmt += QByteArray("\x16\x00\x10\x00\x04\x00\x00\x00", 8)
               + QByteArray::fromHex("0100000000001000800000aa00389b71");
        add(wav, QStringLiteral("extensible.wav"),
            "RIFF" + QByteArray(4, '\0') + "WAVEfmt " + QByteArray("\x28\0\0\0", 4) + fmt + "LIST"
                + QByteArray("\x03\0\0\0", 4) + "abc" + '\0' + ext.mid(36));
    }
    // the sample packs: their variant files (the start of each, behind the
    // reader's first byte), packs and question audio
    int samples = 0;
    for (int i = 2; i < args.size(); ++i) {
        QDirIterator it(args[i], QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".vrf"))) {
                QFile f(path);
                ok = f.open(QIODevice::ReadOnly) && ok;
                add(reader, QStringLiteral("sample-%1.vrf").arg(++samples), '\0' + f.read(kSampleStart));
            } else if (path.endsWith(QLatin1String(".vrfp")))
                pack << path;
            else if (path.endsWith(QLatin1String(".wav")))
                wav << path;
        }
    }
    for (const auto &[name, list] :
         {std::pair{"reader", reader}, std::pair{"pack", pack}, std::pair{"wav", wav}}) {
        QStringList sorted = list;
        sorted.sort();
        ok = write(out.filePath(QLatin1String(name) + QStringLiteral(".seeds")),
                   sorted.join(u',').toLocal8Bit())
             && ok;
    }
    return ok ? 0 : 1;
}
