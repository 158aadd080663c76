#include "VariantFormat.h"
#include "VariantPictures.h"
#include "VariantTestData.h"
#include "Cp1251.h"
#include "Param.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using Kind = VariantError::Kind;
Q_DECLARE_METATYPE(VariantError::Kind)

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Builds an archive by hand: (entry name, content) pairs.
bool makeZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const auto &[name, data] : entries) {
        void *copy = malloc(size_t(std::max<qsizetype>(1, data.size())));
        memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(data.size()), 1);
        if (!src || zip_file_add(za, name.constData(), src, ZIP_FL_ENC_RAW) < 0) {
            zip_discard(za);
            return false;
        }
    }
    return zip_close(za) == 0;
}

// One entry "0.vrf" compressed with the given method.
bool makeZipWith(const QString &path, const QByteArray &data, zip_int32_t method)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    void *copy = malloc(size_t(std::max<qsizetype>(1, data.size())));
    memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(data.size()), 1);
    const zip_int64_t index = src ? zip_file_add(za, "0.vrf", src, ZIP_FL_ENC_RAW) : -1;
    if (index < 0 || zip_set_file_compression(za, zip_uint64_t(index), method, 0) != 0) {
        if (src && index < 0)
            zip_source_free(src);
        zip_discard(za);
        return false;
    }
    return zip_close(za) == 0;
}

void putLe32(QByteArray &bytes, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xFF);
}

quint32 getLe32(const QByteArray &bytes, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QString fieldValue(const VariantContent &c, const QString &field)
{
    if (field == "Task1Text") return c.Task1Text;
    if (field == "ReadingText") return c.ReadingText;
    if (field == "Task2Text") return c.Task2Text;
    if (field == "Task3Text") return c.Task3Text;
    if (field == "Task4Text") return c.Task4Text;
    if (field.startsWith("Q")) return c.Task2Questions[size_t(field.mid(1).toInt() - 1)];
    if (field.startsWith("I3_")) return c.Task3Items[size_t(field.mid(3).toInt() - 1)];
    if (field.startsWith("I4_")) return c.Task4Items[size_t(field.mid(3).toInt() - 1)];
    if (field == "photo6")
        return c.pictureData(6) == testdata::jpeg(6) ? QStringLiteral("same") : QStringLiteral("differs");
    if (field.startsWith("pictures")) {
        QString s;
        for (int k = 1; k <= kVariantPictureCount; ++k)
            s += c.hasPicture(k) ? QString::number(k) : QStringLiteral("-");
        return s;
    }
    return QStringLiteral("?field");
}


// DecodePictureTextInPlace on a copy of text: the bytes it leaves at the start.
QByteArray decodedInPlace(QByteArray text)
{
    const qsizetype n = DecodePictureTextInPlace(text.data(), text.size());
    return text.left(n);
}

} // namespace

class TestVariantFormat : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void lineRules_data();
    void lineRules();
    void truncated_data();
    void truncated();
    void hostilePacks_data();
    void hostilePacks();
    void packEntries_data();
    void packEntries();
    void missingPackAndStaleFile();
    void entryFollowsFirstCharacter();
    void badPicture();
    void pictureChain();
    void pictureTextNotPlainUtf8_data();
    void pictureTextNotPlainUtf8();
    void pictureDecoding_data();
    void pictureDecoding();
    void picturesLeftAsText();
    void packLayout();
    void writerRefuses_data();
    void writerRefuses();

    void roundTrip2022_data();
    void roundTrip2022();
    void formatMarker_data();
    void formatMarker();
    void hostile2022_data();
    void hostile2022();
    void interviewAudio_data();
    void interviewAudio();
    void interviewAudioText_data();
    void interviewAudioText();
    void writerRefuses2022_data();
    void writerRefuses2022();
};

void TestVariantFormat::roundTrip_data()
{
    QTest::addColumn<unsigned>("pictures");
    QTest::newRow("all six pictures") << 0x3Fu;
    QTest::newRow("no pictures") << 0x00u;
    QTest::newRow("only task 2") << 0x01u;
    QTest::newRow("task 3 middle photo") << 0x04u;
    QTest::newRow("task 3 last photo, task 4 first") << 0x18u;
    QTest::newRow("only the last photo") << 0x20u;
}

// Writer -> pack -> LoadVariant gives the same record, pictures byte for
// byte, and leaves nothing in the scratch folder.
void TestVariantFormat::roundTrip()
{
    QFETCH(unsigned, pictures);
    QTemporaryDir tmp;
    const VariantContent original = testdata::variant(pictures);
    const QString vrf = tmp.filePath("src/3.vrf");
    QDir().mkpath(tmp.filePath("src"));
    SaveVariant(original, vrf);
    const QString pack = tmp.filePath("3.vrfp");
    PackVariantFile(vrf, pack);
    const QString scratch = tmp.filePath("scratch");
    const VariantContent loaded = LoadVariant(pack, scratch);
    QVERIFY(loaded == original);
    for (int k = 1; k <= kVariantPictureCount; ++k) {
        QCOMPARE(loaded.hasPicture(k), bool(pictures & (1u << (k - 1))));
        QCOMPARE(loaded.picture(k).isNull(), !loaded.hasPicture(k));
    }
    QCOMPARE(filesIn(scratch), QStringList());
    // Parsing the file straight gives the same.
    QVERIFY(ParseVariant(readAll(vrf)) == original);
}

void TestVariantFormat::lineRules_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    const VariantContent c = testdata::variant();
    const QByteArray eol = "\r\n";
    const QByteArray q4 = UnicodeToCp1251(c.Task2Questions[3]);

    QTest::newRow("LF line ends") << eol << QByteArray("\n") << "Task2Text" << c.Task2Text;
    QTest::newRow("mixed line ends") << QByteArray("<EndTask\r\n") << QByteArray("<EndTask\n")
                                     << "Q5" << c.Task2Questions[4];
    QTest::newRow("lone CR dropped") << QByteArray("Study the") << QByteArray("Stu\rdy the")
                                     << "Task2Text" << c.Task2Text;
    QTest::newRow("text over lines runs together")
        << QByteArray("Study the advertisement.") << QByteArray("Study the adv\r\nertisement.")
        << "Task2Text" << c.Task2Text;
    QTest::newRow("terminator right away") << QByteArray("Study the advertisement.\r\n")
                                           << QByteArray() << "Task2Text" << QString();
    QTest::newRow("terminator compared whole")
        << QByteArray("Study the advertisement.") << QByteArray("<EndTask \r\n<endtask")
        << "Task2Text" << QStringLiteral("<EndTask <endtask");
    QTest::newRow("question kept with its spaces") << q4 << q4 << "Q4" << c.Task2Questions[3];
    QTest::newRow("Cyrillic question") << eol << eol << "Q5" << QStringLiteral("5) Вопрос");
    QTest::newRow("byte 0x98 in text") << eol << eol << "I4_5" << QStringLiteral("e\u0098");
    QTest::newRow("empty plan item") << eol << eol << "I3_4" << QString();
    QTest::newRow("flag yes lowercase: two lines skipped")
        << QByteArray("Picture:\r\nYes\r\n") << QByteArray("Picture:\r\nyes\r\nx\r\n \r\n")
        << "pictures" << QStringLiteral("-23456");
    QTest::newRow("flag with trailing space: one line skipped")
        << QByteArray("Image1\r\nYes\r\n") << QByteArray("Image1\r\nYes \r\nImage2\r\nYes\r\n")
        << "pictures" << QStringLiteral("1-3456");
    QTest::newRow("last photo ends at an empty line")
        << QByteArray() << QByteArray() << "photo6" << QStringLiteral("same");
    QTest::newRow("last photo, then the end without a line break")
        << QByteArray("<end>") << QByteArray("") << "photo6" << QStringLiteral("same");
    QTest::newRow("last photo, then the end after a line break")
        << QByteArray("<end>") << QByteArray("\r\n") << "photo6" << QStringLiteral("same");
    QTest::newRow("nothing after the empty line is read")
        << QByteArray("<end>") << QByteArray("\r\n\r\nAAAA\r\n<EndTask\r\n") << "photo6"
        << QStringLiteral("same");
}

// Each row edits the canonical file (first occurrence of "from" -> "to";
// an empty "from" leaves it as it is) and checks one field.
void TestVariantFormat::lineRules()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QByteArray file = SerializeVariant(testdata::variant());
    if (from == "<end>") {
        QVERIFY(file.endsWith("\r\n\r\n"));
        file.chop(4); // the file as it ends right after the last data line
        file += to;
    } else if (from == "\r\n" && to == "\n")
        file.replace("\r\n", "\n");
    else if (!from.isEmpty() && from != to) {
        const qsizetype at = file.indexOf(from);
        QVERIFY(at >= 0);
        file.replace(at, from.size(), to);
    }
    const VariantContent c = ParseVariant(file);
    QCOMPARE(fieldValue(c, field), expected);
}

void TestVariantFormat::truncated_data()
{
    QTest::addColumn<QByteArray>("cutBefore"); // the file ends right before this
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<unsigned>("pictures");

    QTest::newRow("header") << QByteArray("Language") << 1 << "the header" << 0x3Fu;
    QTest::newRow("task 1 wording") << QByteArray("<EndTask") << 1 << "\"<EndTask\" that ends the task 1 wording" << 0x3Fu;
    QTest::newRow("reading text") << QByteArray("<EndText") << 1 << "\"<EndText\" that ends the reading text" << 0x3Fu;
    QTest::newRow("task 2 wording") << QByteArray("<EndTask") << 2 << "\"<EndTask\" that ends the task 2 wording" << 0x3Fu;
    QTest::newRow("task 2 questions") << QByteArray("3) discounts") << 1 << "task 2 question 3" << 0x3Fu;
    QTest::newRow("task 2 picture data") << QByteArray("\r\n \r\n") << 1 << "\" \" that ends the task 2 picture" << 0x3Fu;
    QTest::newRow("task 3 plan") << QByteArray("why") << 1 << "task 3 plan item 5" << 0x3Fu;
    QTest::newRow("task 3 photo 1") << QByteArray("Image2") << 1 << "\"Image2\" that ends the task 3 photo 1" << 0x3Fu;
    QTest::newRow("task 3 photo 2") << QByteArray("Image3") << 1 << "\"Image3\" that ends the task 3 photo 2" << 0x3Fu;
    QTest::newRow("task 4 wording") << QByteArray("<EndTask") << 4 << "\"<EndTask\" that ends the task 4 wording" << 0x3Fu;
    QTest::newRow("task 4 photo 1") << QByteArray("Image2") << 2 << "\"Image2\" that ends the task 4 photo 1" << 0x3Fu;
    QTest::newRow("filler after an absent photo's flag")
        << QByteArray("Image2") << 1 << "the lines after the flag of the task 3 photo 1" << 0x3Du;
    QTest::newRow("flag of task 4 photo 1") << QByteArray("Image1") << 2 << "the line before the task 4 photos" << 0x3Fu;
}

void TestVariantFormat::truncated()
{
    QFETCH(QByteArray, cutBefore);
    QFETCH(int, occurrence);
    QFETCH(QString, missing);
    QFETCH(unsigned, pictures);
    const QByteArray file = SerializeVariant(testdata::variant(pictures));
    qsizetype at = -1;
    for (int i = 0; i < occurrence; ++i)
        at = file.indexOf(cutBefore, at + 1);
    QVERIFY(at > 0);

    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath("src"));
    writeAll(tmp.filePath("src/1.vrf"), file.left(at));
    PackVariantFile(tmp.filePath("src/1.vrf"), tmp.filePath("1.vrfp"));
    const QString scratch = tmp.filePath("scratch");
    try {
        LoadVariant(tmp.filePath("1.vrfp"), scratch);
        QFAIL("a cut variant was accepted");
    } catch (const VariantError &e) {
        QCOMPARE(e.kind(), Kind::Truncated);
        QVERIFY2(e.message().contains(missing), qPrintable(e.message()));
        QVERIFY(e.line() > 0);
        QVERIFY(!e.userMessage().isEmpty());
    }
    QCOMPARE(filesIn(scratch), QStringList());
}

void TestVariantFormat::hostilePacks_data()
{
    QTest::addColumn<QString>("kind"); // how to build the pack
    QTest::addColumn<VariantError::Kind>("error");
    QTest::newRow("../ entry") << "dotdot" << Kind::EntryMissing;
    QTest::newRow("absolute entry") << "absolute" << Kind::EntryMissing;
    QTest::newRow("entry in a folder") << "folder" << Kind::EntryMissing;
    QTest::newRow("wrong entry name") << "wrong" << Kind::EntryMissing;
    QTest::newRow("empty archive") << "empty" << Kind::EntryMissing;
    QTest::newRow("not an archive") << "garbage" << Kind::PackUnreadable;
    QTest::newRow("zip bomb") << "bomb" << Kind::TooLarge;
}

void TestVariantFormat::hostilePacks()
{
    QFETCH(QString, kind);
    QFETCH(VariantError::Kind, error);
    QTemporaryDir tmp;
    const QByteArray good = SerializeVariant(testdata::variant(0));
    const QString pack = tmp.filePath("0.vrfp");
    const QString outside = tmp.filePath("outside");
    QDir().mkpath(outside);
    if (kind == "dotdot")
        QVERIFY(makeZip(pack, {{"../0.vrf", good}, {"../outside/0.vrf", good}}));
    else if (kind == "absolute")
        QVERIFY(makeZip(pack, {{QFile::encodeName(outside) + "/0.vrf", good}}));
    else if (kind == "folder")
        QVERIFY(makeZip(pack, {{"sub/0.vrf", good}}));
    else if (kind == "wrong")
        QVERIFY(makeZip(pack, {{"1.vrf", good}}));
    else if (kind == "empty")
        writeAll(pack, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    else if (kind == "garbage")
        writeAll(pack, "this is not a zip archive\r\n");
    else if (kind == "bomb")
        QVERIFY(makeZip(pack, {{"0.vrf", good + QByteArray(kMaxVariantFileSize + 1, 'A')}}));

    const QString scratch = tmp.filePath("work/scratch");
    try {
        LoadVariant(pack, scratch);
        QFAIL("a hostile pack was accepted");
    } catch (const VariantError &e) {
        QVERIFY2(e.kind() == error, qPrintable(e.message()));
        QVERIFY(!e.message().isEmpty());
    }
    QCOMPARE(filesIn(scratch), QStringList());
    QCOMPARE(filesIn(tmp.filePath("work")), QStringList{"scratch"});
    QCOMPARE(filesIn(outside), QStringList());
    QCOMPARE(filesIn(tmp.path()), (QStringList{"0.vrfp", "outside", "work"}));
}

void TestVariantFormat::packEntries_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("damage"); // what is changed in the archive
    QTest::addColumn<bool>("loads");
    QTest::newRow("deflated") << int(ZIP_CM_DEFLATE) << "" << true;
    QTest::newRow("stored") << int(ZIP_CM_STORE) << "" << true;
    QTest::newRow("bzip2") << int(ZIP_CM_BZIP2) << "" << true;
    QTest::newRow("deflated, wrong CRC") << int(ZIP_CM_DEFLATE) << "crc" << false;
    QTest::newRow("stored, wrong CRC") << int(ZIP_CM_STORE) << "crc" << false;
    QTest::newRow("bzip2, wrong CRC") << int(ZIP_CM_BZIP2) << "crc" << false;
    QTest::newRow("deflated, data damaged") << int(ZIP_CM_DEFLATE) << "data" << false;
    QTest::newRow("stored, data damaged") << int(ZIP_CM_STORE) << "data" << false;
    QTest::newRow("deflated, entry cut short") << int(ZIP_CM_DEFLATE) << "short" << false;
    QTest::newRow("stored, entry cut short") << int(ZIP_CM_STORE) << "short" << false;
    QTest::newRow("deflated, stated size too small") << int(ZIP_CM_DEFLATE) << "smaller" << false;
    QTest::newRow("deflated, stated size too large") << int(ZIP_CM_DEFLATE) << "larger" << false;
}

// An entry is taken whichever way the archive stores it, and a damaged one
// is refused with the reader's message, never handed on.
void TestVariantFormat::packEntries()
{
    QFETCH(int, method);
    QFETCH(QString, damage);
    QFETCH(bool, loads);
    if (!zip_compression_method_supported(method, 1))
        QSKIP("this libzip cannot write the method");
    QTemporaryDir tmp;
    const VariantContent original = testdata::variant(0x3F);
    const QString pack = tmp.filePath("0.vrfp");
    QVERIFY(makeZipWith(pack, SerializeVariant(original), method));
    QByteArray zip = readAll(pack);
    // the one entry's local header at 0 and its central directory record
    QVERIFY(zip.startsWith("PK\x03\x04"));
    const qsizetype central = zip.indexOf("PK\x01\x02");
    QVERIFY(central > 0);
    const qsizetype dataAt = 30 + quint8(zip[26]) + 256 * quint8(zip[27]) + quint8(zip[28]) + 256 * quint8(zip[29]);
    // a field of both headers: the CRC at 14/16, sizes at 18/20 and 22/24
    const auto change = [&](int localAt, quint32 v) {
        putLe32(zip, localAt, v);
        putLe32(zip, central + localAt + 2, v);
    };
    if (damage == "crc")
        change(14, getLe32(zip, 14) ^ 0x00010000u);
    else if (damage == "data")
        zip[dataAt + getLe32(zip, 18) / 2] = char(zip[dataAt + getLe32(zip, 18) / 2] ^ 0x55);
    else if (damage == "short")
        change(18, getLe32(zip, 18) / 2);
    else if (damage == "smaller")
        change(22, getLe32(zip, 22) - 1);
    else if (damage == "larger")
        change(22, getLe32(zip, 22) + 1);
    writeAll(pack, zip);

    const QString scratch = tmp.filePath("scratch");
    try {
        const VariantContent loaded = LoadVariant(pack, scratch);
        QVERIFY2(loads, "a damaged entry was accepted");
        QVERIFY(loaded == original);
    } catch (const VariantError &e) {
        QVERIFY2(!loads, qPrintable(e.message()));
        QCOMPARE(e.kind(), Kind::PackUnreadable);
        QVERIFY2(e.message().contains("is damaged"), qPrintable(e.message()));
        QCOMPARE(e.userMessage(),
                 QStringLiteral("Не удалось прочитать вариант: архив %1 повреждён").arg(pack));
    }
    QCOMPARE(filesIn(scratch), QStringList());
}

void TestVariantFormat::missingPackAndStaleFile()
{
    QTemporaryDir tmp;
    const QString scratch = tmp.filePath("s/");
    QDir().mkpath(scratch);
    // A variant file left from an earlier run must not be taken for the pack.
    writeAll(scratch + "4.vrf", SerializeVariant(testdata::variant(0)));
    try {
        LoadVariant(tmp.filePath("4.vrfp"), scratch);
        QFAIL("a missing pack was loaded");
    } catch (const VariantError &e) {
        QCOMPARE(e.kind(), Kind::VariantMissing);
        QVERIFY(e.message().contains("does not exist"));
    }
    QCOMPARE(filesIn(scratch), QStringList());
}

void TestVariantFormat::entryFollowsFirstCharacter()
{
    QTemporaryDir tmp;
    const VariantContent v = testdata::variant(0x01);
    QVERIFY(makeZip(tmp.filePath("12.vrfp"), {{"12.vrf", "junk"}, {"1.vrf", SerializeVariant(v)}}));
    QVERIFY(LoadVariant(tmp.filePath("12.vrfp"), tmp.filePath("s")) == v);
    QCOMPARE(filesIn(tmp.filePath("s")), QStringList());
}

void TestVariantFormat::badPicture()
{
    QTemporaryDir tmp;
    QByteArray file = SerializeVariant(testdata::variant(0x01));
    const qsizetype at = file.indexOf("Image1\r\nNo");
    QVERIFY(at > 0);
    file.replace(at, 10, "Image1\r\nYes\r\nbm90IGEganBlZw==\r\nImage2\r\nNo");
    QVERIFY(makeZip(tmp.filePath("2.vrfp"), {{"2.vrf", file}}));
    try {
        LoadVariant(tmp.filePath("2.vrfp"), tmp.filePath("s"));
        QFAIL("a picture that is no JPEG was accepted");
    } catch (const VariantError &e) {
        QCOMPARE(e.kind(), Kind::BadPicture);
        QVERIFY2(e.message().contains("task 3 photo 1"), qPrintable(e.message()));
    }
    QCOMPARE(filesIn(tmp.filePath("s")), QStringList());
}

// Pictures decode on worker threads to the size they are shown at; the
// first broken one is named whatever order the workers finish in.
void TestVariantFormat::pictureDecoding_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("expected"); // invalid: broken
    const QByteArray big = testdata::jpeg(3, 640, 480);
    QTest::newRow("larger than its box: fitted") << big << QSize(328, 248) << QSize(328, 246);
    QTest::newRow("taller box: width rules") << big << QSize(200, 400) << QSize(200, 150);
    QTest::newRow("smaller than its box: as it is") << testdata::jpeg(3) << QSize(328, 248) << QSize(64, 48);
    QTest::newRow("no box: full size") << big << QSize() << QSize(640, 480);
    QTest::newRow("not a JPEG") << QByteArray("not a jpeg at all") << QSize(328, 248) << QSize();
    QTest::newRow("cut after the header") << big.left(120) << QSize(328, 248) << QSize();
}

void TestVariantFormat::pictureDecoding()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QSize, box);
    QFETCH(QSize, expected);
    std::array<QByteArray, kVariantPictureCount> pictures;
    pictures[1] = testdata::jpeg(2);
    pictures[2] = jpeg;                      // k = 3
    pictures[4] = "also broken, but later";  // k = 5
    PictureBoxes boxes;
    boxes.fill(box);
    VariantPictureDecoding decoding(pictures, boxes);
    const QImage got = decoding.picture(3);
    if (expected.isValid())
        QCOMPARE(got.size(), expected);
    else
        QVERIFY(got.isNull());
    QCOMPARE(decoding.firstBroken(), expected.isValid() ? 5 : 3);
    QVERIFY(decoding.picture(1).isNull()); // absent, not broken
    QVERIFY(!decoding.picture(2).isNull());
    QVERIFY(decoding.failureMessage().contains(QStringLiteral("изображение %1").arg(expected.isValid() ? 5 : 3)));
}

// A load that leaves the pictures as text parses everything else, and the
// text decodes to the very pictures a full load makes; a broken one shows
// only in the decoding.
void TestVariantFormat::picturesLeftAsText()
{
    QTemporaryDir tmp;
    const VariantContent v = testdata::variant(0x3F);
    QVERIFY(makeZip(tmp.filePath("3.vrfp"), {{"3.vrf", SerializeVariant(v)}}));
    std::array<QByteArray, kVariantPictureCount> texts;
    ParseOptions options;
    options.pictureTexts = &texts;
    const VariantContent loaded = LoadVariant(tmp.filePath("3.vrfp"), tmp.filePath("s"), options);
    QCOMPARE(loaded.ReadingText, v.ReadingText);
    QCOMPARE(loaded.Task4Items, v.Task4Items);
    VariantPictureDecoding decoding(texts, {}, VariantPictureDecoding::From::PictureText);
    QCOMPARE(decoding.firstBroken(), 0);
    for (int k = 1; k <= kVariantPictureCount; ++k) {
        QVERIFY(!loaded.hasPicture(k));
        QCOMPARE(DecodePictureText(texts[size_t(k - 1)]), v.pictureData(k));
        QCOMPARE(decoding.picture(k), v.picture(k));
    }
    QCOMPARE(filesIn(tmp.filePath("s")), QStringList());
    {
        // decoded over the texts themselves, which all lie in one block:
        // every picture still comes out whole
        VariantPictureDecoding over(texts, {}, VariantPictureDecoding::From::PictureTextInPlace);
        QCOMPARE(over.firstBroken(), 0);
        for (int k = 1; k <= kVariantPictureCount; ++k)
            QCOMPARE(over.picture(k), v.picture(k));
    }

    // task 3 photo 1 that is no JPEG, and task 4 photo 2 flagged but empty
    QByteArray file = SerializeVariant(testdata::variant(0x1F));
    const qsizetype at = file.indexOf("Image1\r\nYes\r\n");
    QVERIFY(at > 0);
    const qsizetype end = file.indexOf("\r\nImage2", at);
    file.replace(at, end - at, "Image1\r\nYes\r\nbm90IGEganBlZw==");
    QVERIFY(file.endsWith("Image2\r\nNo\r\n\r\n"));
    file.chop(6);
    file += "Yes\r\n\r\n";
    QVERIFY(makeZip(tmp.filePath("4.vrfp"), {{"4.vrf", file}}));
    LoadVariant(tmp.filePath("4.vrfp"), tmp.filePath("s"), options);
    QVERIFY(!texts[5].isEmpty());
    for (const auto from : {VariantPictureDecoding::From::PictureText, VariantPictureDecoding::From::PictureTextInPlace}) {
        LoadVariant(tmp.filePath("4.vrfp"), tmp.filePath("s"), options);
        VariantPictureDecoding broken(texts, {}, from);
        QCOMPARE(broken.firstBroken(), 2);
        QVERIFY(broken.picture(6).isNull());
    }
}

// Picture text written by other tools may hold UTF-8 that does not map one
// character to one byte; it decodes exactly as the text conversion reads it
// (malformed sequences as U+FFFD, characters beyond U+FFFF as two units),
// both at the start, in the middle and at the end of the bytes.
void TestVariantFormat::pictureTextNotPlainUtf8_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("plain Cyrillic and U+0098") << QByteArray("\xD0\xAF\xC2\x98" "ab\xE2\x80\x9A");
    QTest::newRow("C1 control outside the code page") << QByteArray("a\xC2\x81" "b");
    QTest::newRow("character outside the code page") << QByteArray("a\xE4\xB8\x80" "b");
    QTest::newRow("stray continuation byte") << QByteArray("a\x80\xD0\xAF");
    QTest::newRow("overlong form") << QByteArray("\xC0\x80\xE0\x80\xAF");
    QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80" "b");
    QTest::newRow("beyond U+FFFF") << QByteArray("a\xF0\x9F\x98\x80" "b");
    QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBF\xD0\xAF");
    QTest::newRow("byte-order mark later") << QByteArray("\xD0\xAF\xEF\xBB\xBF");
    QTest::newRow("cut off at the end") << QByteArray("\xD0\xAF\xE2\x80");
    QTest::newRow("lead byte before ASCII") << QByteArray("\xD0" "a\xD0\xAF");
    QTest::newRow("invalid bytes") << QByteArray("\xFE\xFF\xF8" "a");
}

void TestVariantFormat::pictureTextNotPlainUtf8()
{
    QFETCH(QByteArray, utf8);
    const QByteArray plain = Cp1251ToUnicode(testdata::jpeg(3).left(40)).toUtf8(); // what the writer makes
    for (const QByteArray &bytes : {utf8, plain + utf8, utf8 + plain}) {
        const QByteArray text = bytes.toBase64();
        QCOMPARE(DecodePictureText(text), UnicodeToCp1251(QString::fromUtf8(bytes)));
        QCOMPARE(decodedInPlace(text), UnicodeToCp1251(QString::fromUtf8(bytes)));
    }
}

void TestVariantFormat::pictureChain()
{
    const QByteArray jpeg = testdata::jpeg(7);
    const QByteArray text = EncodePictureText(jpeg);
    // 0x98 travels as U+0098, i.e. C2 98 in UTF-8.
    QCOMPARE(QByteArray::fromBase64(EncodePictureText(QByteArray("\x98", 1))), QByteArray("\xC2\x98"));
    QCOMPARE(DecodePictureText(text), jpeg);
    // Lines of 76, stray spaces, padding in the middle and control characters
    // around the text change nothing.
    QByteArray broken;
    for (qsizetype i = 0; i < text.size(); i += 76)
        broken += text.mid(i, 76) + "\r\n =";
    QCOMPARE(DecodePictureText("\t " + broken + " \x01"), jpeg);
    QCOMPARE(decodedInPlace(text), jpeg);
    QCOMPARE(decodedInPlace("\t " + broken + " \x01"), jpeg);
    QCOMPARE(decodedInPlace(" \r\n"), QByteArray());
    // The plain Base64 of the bytes is not the stored form.
    QVERIFY(DecodePictureText(jpeg.toBase64()) != jpeg);

    QTemporaryDir tmp;
    QVERIFY(DecodeBase64(QString::fromLatin1(broken), 4, tmp.path()));
    QCOMPARE(readAll(tmp.filePath("out4.jpg")), jpeg);
    QVERIFY(!DecodeBase64(QString::fromLatin1(text), 7, tmp.path()));
}

void TestVariantFormat::packLayout()
{
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath("in"));
    const QByteArray vrf = SerializeVariant(testdata::variant());
    writeAll(tmp.filePath("in/5.vrf"), vrf);
    const QString pack = tmp.filePath("5.vrfp");
    writeAll(pack, "old content that is not a zip");
    PackVariantFile(tmp.filePath("in/5.vrf"), pack);

    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(pack).constData(), ZIP_RDONLY, &err);
    QVERIFY(za);
    QCOMPARE(zip_get_num_entries(za, 0), zip_int64_t(1));
    zip_stat_t st;
    QCOMPARE(zip_stat_index(za, 0, 0, &st), 0);
    QCOMPARE(QByteArray(st.name), QByteArray("5.vrf"));
    QCOMPARE(st.comp_method, zip_uint16_t(ZIP_CM_DEFLATE));
    QCOMPARE(st.encryption_method, zip_uint16_t(ZIP_EM_NONE));
    QCOMPARE(st.size, zip_uint64_t(vrf.size()));
    zip_discard(za);
    QCOMPARE(ReadVariantEntry(pack), vrf);
    QCOMPARE(filesIn(tmp.path()), (QStringList{"5.vrfp", "in"}));

    try {
        PackVariantFile(tmp.filePath("in/missing.vrf"), tmp.filePath("9.vrfp"));
        QFAIL("packing a missing file succeeded");
    } catch (const VariantError &e) {
        QCOMPARE(e.kind(), Kind::VariantMissing);
    }
    QVERIFY(!QFile::exists(tmp.filePath("9.vrfp")));
}

// A body packed piece by piece as it arrives reads back as the bytes that
// went in, whatever the size (none, one, either side of a piece boundary,
// several pieces, bytes that do not compress) and however it arrives; the
// archive has the same one entry as one packed from memory.
void TestVariantFormat::writerRefuses_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("line break in a text") << "Task1Text" << "two\nlines";
    QTest::newRow("text equal to its terminator") << "ReadingText" << "<EndText";
    QTest::newRow("character outside Windows-1251") << "Task3Text" << QStringLiteral("日本");
    QTest::newRow("line break in a plan item") << "Item" << "a\r\nb";
}

void TestVariantFormat::writerRefuses()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    VariantContent c = testdata::variant(0);
    if (field == "Task1Text") c.Task1Text = value;
    else if (field == "ReadingText") c.ReadingText = value;
    else if (field == "Task3Text") c.Task3Text = value;
    else c.Task4Items[2] = value;
    QTemporaryDir tmp;
    const QString path = tmp.filePath("1.vrf");
    try {
        SaveVariant(c, path);
        QFAIL("the writer accepted content the format cannot hold");
    } catch (const VariantError &e) {
        QCOMPARE(e.kind(), Kind::BadContent);
    }
    QVERIFY(!QFile::exists(path));
}

// ---- 2022 format ---------------------------------------------------------------

void TestVariantFormat::roundTrip2022_data()
{
    QTest::addColumn<unsigned>("pictures");
    QTest::addColumn<unsigned>("audio");
    QTest::newRow("everything") << 0x31u << 0x1Fu;
    QTest::newRow("no pictures, no audio") << 0x00u << 0x00u;
    QTest::newRow("advertisement only, audio 1 and 5") << 0x01u << 0x11u;
    QTest::newRow("second photo only, audio 3") << 0x20u << 0x04u;
}

// Writer -> pack -> LoadVariant gives the same record, audio and pictures
// byte for byte; written again it gives the same bytes.
void TestVariantFormat::roundTrip2022()
{
    QFETCH(unsigned, pictures);
    QFETCH(unsigned, audio);
    QTemporaryDir tmp;
    const VariantContent original = testdata::variant2022(pictures, audio);
    QDir().mkpath(tmp.filePath("src"));
    SaveVariant(original, tmp.filePath("src/2.vrf"));
    const QByteArray bytes = readAll(tmp.filePath("src/2.vrf"));
    QVERIFY(bytes.startsWith("VemloEGE variant format 2\r\n"));
    QVERIFY(!bytes.contains("\r\n<EndTask\r\n"));
    PackVariantFile(tmp.filePath("src/2.vrf"), tmp.filePath("2.vrfp"));
    const VariantContent loaded = LoadVariant(tmp.filePath("2.vrfp"), tmp.filePath("scratch"));
    QCOMPARE(loaded.Format, ExamFormat::Y2022);
    QVERIFY(loaded == original);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(loaded.InterviewAudio[size_t(i)].isEmpty(), !(audio & (1u << i)));
    QCOMPARE(loaded.picture(5).isNull(), !(pictures & 0x10u));
    QCOMPARE(filesIn(tmp.filePath("scratch")), QStringList());
    QCOMPARE(SerializeVariant(loaded), bytes);

    // A reader of the classic format, which skips the header, fails on the
    // file instead of showing its lines in the wrong places.
    QByteArray unmarked = bytes;
    unmarked.replace(0, unmarked.indexOf("\r\n"), "VemloEGE variant");
    try {
        ParseVariant(unmarked);
        QFAIL("a 2022 variant read as a classic one");
    } catch (const VariantError &e) {
        QCOMPARE(e.kind(), Kind::Truncated);
        QVERIFY2(e.message().contains("\"<EndTask\" that ends the task 1 wording"), qPrintable(e.message()));
    }

    // The record differs from the same texts read as a classic variant.
    VariantContent classic = original;
    classic.Format = ExamFormat::Classic;
    QVERIFY(!(classic == original));
}

void TestVariantFormat::formatMarker_data()
{
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<bool>("classic");
    QTest::addColumn<QString>("error"); // for a marked file: the expected failure, "" = reads
    // Classic headers are free text: anything but the marker prefix stays classic.
    QTest::newRow("classic writer's header") << QByteArray("VemloEGE variant") << true << "";
    QTest::newRow("marker without the space") << QByteArray("VemloEGE variant format") << true << "";
    QTest::newRow("marker in another case") << QByteArray("vemloege variant format 2") << true << "";
    QTest::newRow("marker not at the start") << QByteArray(" VemloEGE variant format 2") << true << "";
    QTest::newRow("empty first line") << QByteArray() << true << "";
    QTest::newRow("2022 marker") << QByteArray("VemloEGE variant format 2") << false << "";
    QTest::newRow("2022 marker with LF only") << QByteArray("VemloEGE variant format 2") << false << "";
    QTest::newRow("unknown format 3") << QByteArray("VemloEGE variant format 3") << false << "format \"3\"";
    QTest::newRow("format 1 is not a marker") << QByteArray("VemloEGE variant format 1") << false << "format \"1\"";
    QTest::newRow("trailing space") << QByteArray("VemloEGE variant format 2 ") << false << "format \"2 \"";
}

// The first line alone decides the format. A classic file keeps reading
// whatever its header says, and a marked file is never read by position.
void TestVariantFormat::formatMarker()
{
    QFETCH(QByteArray, firstLine);
    QFETCH(bool, classic);
    QFETCH(QString, error);
    QByteArray file = classic ? SerializeVariant(testdata::variant()) : SerializeVariant(testdata::variant2022());
    file.replace(0, file.indexOf("\r\n"), firstLine);
    if (QByteArray(QTest::currentDataTag()).contains("LF only"))
        file.replace("\r\n", "\n");
    try {
        const VariantContent c = ParseVariant(file);
        QVERIFY2(error.isEmpty(), "an unknown format was read");
        QVERIFY(c == (classic ? testdata::variant() : testdata::variant2022()));
    } catch (const VariantError &e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
        QCOMPARE(e.kind(), Kind::UnknownFormat);
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
        QCOMPARE(e.line(), 1);
    }
}

void TestVariantFormat::hostile2022_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QByteArray>("to"); // "<cut>": the file ends right before "from"
    QTest::addColumn<VariantError::Kind>("kind");
    QTest::addColumn<QString>("message");

    const QByteArray cut = "<cut>";
    QTest::newRow("cut in the header") << QByteArray("Task 1:") << 1 << cut << Kind::Truncated << "\"Task 1:\"";
    QTest::newRow("cut in the reading text") << QByteArray("<End") << 2 << cut << Kind::Truncated
                                             << "\"<End\" that ends the reading text";
    QTest::newRow("cut in the key points") << QByteArray("Point 3:") << 1 << cut << Kind::Truncated << "\"Point 3:\"";
    QTest::newRow("cut in the advertisement") << QByteArray("\r\n<End\r\nTask 3:") << 1 << cut << Kind::Truncated
                                              << "\"<End\" that ends the task 2 picture";
    QTest::newRow("cut in the audio of question 2") << QByteArray("\r\n<End\r\nQuestion 3:") << 1 << cut
                                                   << Kind::Truncated << "audio of interview question 2";
    QTest::newRow("cut before the last photo") << QByteArray("Photo 2:") << 1 << cut << Kind::Truncated << "\"Photo 2:\"";
    QTest::newRow("cut in the last photo") << QByteArray("\r\n<End\r\n<EndVariant") << 1 << cut << Kind::Truncated
                                           << "task 4 photo 2";
    QTest::newRow("no end line") << QByteArray("<EndVariant") << 1 << cut << Kind::Truncated << "\"<EndVariant\"";
    QTest::newRow("label renamed") << QByteArray("Point 2:") << 1 << QByteArray("Point two:") << Kind::Malformed
                                   << "expected \"Point 2:\", found \"Point two:\"";
    QTest::newRow("label with a trailing space") << QByteArray("Photo 1:") << 1 << QByteArray("Photo 1: ")
                                                 << Kind::Malformed << "expected \"Photo 1:\"";
    QTest::newRow("fifth key point slipped in")
        << QByteArray("Advertisement:") << 1 << QByteArray("Point 5:\r\nx\r\nAdvertisement:") << Kind::Malformed
        << "expected \"Advertisement:\"";
    QTest::newRow("flag in lower case") << QByteArray("Advertisement:\r\nYes") << 1
                                        << QByteArray("Advertisement:\r\nyes") << Kind::Malformed
                                        << "must be \"Yes\" or \"No\"";
    QTest::newRow("audio flag missing") << QByteArray("Audio:\r\nYes\r\n") << 1 << QByteArray("Audio:\r\n")
                                        << Kind::Malformed << "audio of interview question 1";
    QTest::newRow("audio not Base64") << QByteArray("Audio:\r\nYes\r\nUklG") << 1
                                      << QByteArray("Audio:\r\nYes\r\n*klG") << Kind::BadAudio << "not valid Base64";
    QTest::newRow("audio cut inside") << QByteArray("Audio:\r\nYes\r\n") << 1
                                      << QByteArray("Audio:\r\nYes\r\nUklGRg==\r\n<End\r\nQuestion 2:\r\nx\r\nAudio:\r\nNo\r\n")
                                      << Kind::BadAudio << "not a WAV file";
    // Only the photo's bytes are wrong; the file is whole otherwise.
    QTest::newRow("picture not a JPEG") << QByteArray("Photo 1:\r\nYes\r\n") << 1
                                        << QByteArray("<badphoto>")
                                        << Kind::BadPicture << "task 4 photo 1";
    QTest::newRow("audio too long") << QByteArray("Audio:\r\nYes\r\n") << 3 << QByteArray("<huge>")
                                    << Kind::TooLarge << "audio of interview question 3";
}

void TestVariantFormat::hostile2022()
{
    QFETCH(QByteArray, from);
    QFETCH(int, occurrence);
    QFETCH(QByteArray, to);
    QFETCH(VariantError::Kind, kind);
    QFETCH(QString, message);
    VariantContent v = testdata::variant2022();
    if (to == "<badphoto>")
        v.PictureData[4] = QByteArray("not a jpeg");
    QByteArray file = SerializeVariant(v);
    qsizetype at = -1;
    for (int i = 0; i < occurrence; ++i)
        at = file.indexOf(from, at + 1);
    QVERIFY(at > 0);
    if (to == "<badphoto>")
        ;
    else if (to == "<cut>")
        file.truncate(at);
    else if (to == "<huge>")
        file.insert(at + from.size(), QByteArray(kMaxInterviewAudioSize / 3 * 4 + 8, 'A') + "\r\n");
    else
        file.replace(at, from.size(), to);

    QTemporaryDir tmp;
    QVERIFY(makeZip(tmp.filePath("1.vrfp"), {{"1.vrf", file}}));
    try {
        LoadVariant(tmp.filePath("1.vrfp"), tmp.filePath("s"));
        QFAIL("a damaged 2022 variant was accepted");
    } catch (const VariantError &e) {
        QVERIFY2(e.kind() == kind, qPrintable(e.message()));
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY(e.line() > 0);
        QVERIFY(!e.userMessage().isEmpty());
    }
    QCOMPARE(filesIn(tmp.filePath("s")), QStringList());
}

void TestVariantFormat::interviewAudio_data()
{
    QTest::addColumn<QByteArray>("wav");
    QTest::addColumn<QString>("problem"); // "" = fine
    QTest::addColumn<qint64>("ms");
    QByteArray extensible = testdata::wav(500);
    {
        // WAVE_FORMAT_EXTENSIBLE with the PCM sub-format, and a LIST chunk of
        // odd size (padded) before the data.
        QByteArray fmt = extensible.mid(20, 16);
        fmt[0] = char(0xFE);
        fmt[1] = char(0xFF);
        fmt += QByteArray("\x16\x00\x10\x00\x04\x00\x00\x00", 8)
             + QByteArray::fromHex("0100000000001000800000aa00389b71");
        const QByteArray data = extensible.mid(36);
        extensible = "RIFF" + QByteArray(4, '\0') + "WAVEfmt " + QByteArray("\x28\0\0\0", 4) + fmt
                   + "LIST" + QByteArray("\x03\0\0\0", 4) + "abc" + '\0' + data;
    }
    QByteArray cutData = testdata::wav(300);
    cutData.chop(10);
    QByteArray noData = testdata::wav(300).left(36);
    QByteArray dataFirst = testdata::wav(10);
    dataFirst = dataFirst.left(12) + dataFirst.mid(36) + dataFirst.mid(12, 24);
    QByteArray damagedFmt = testdata::wav(10);
    damagedFmt[16] = char(0xFF); // fmt chunk size beyond the end
    damagedFmt[17] = char(0xFF);
    QByteArray shortFmt = testdata::wav(10);
    shortFmt[16] = 14; // a format chunk of 14 bytes
    const QByteArray stereoHeaderOnly = testdata::wav(300, 2).left(36);
    const QByteArray noFmt = QByteArray("RIFF\0\0\0\0WAVELIST\x04\0\0\0abcd", 24);
    QByteArray runaway = testdata::wav(300).left(36);
    runaway += QByteArray("JUNK\xF0\xFF\0\0", 8) + QByteArray(100, 'x');
    QByteArray shortExtensible = testdata::wav(100);
    {
        // the extensible tag in a format chunk too short to hold a sub-format
        QByteArray fmt = shortExtensible.mid(20, 16);
        fmt[0] = char(0xFE);
        fmt[1] = char(0xFF);
        fmt += QByteArray("\x0a\x00\x10\x00\x04\x00\x00\x00\x01\x00", 10);
        shortExtensible = "RIFF" + QByteArray(4, '\0') + "WAVEfmt " + QByteArray("\x1a\0\0\0", 4) + fmt
                          + shortExtensible.mid(36);
    }
    QByteArray hugeRate = testdata::wav(100);
    hugeRate[27] = char(0x80); // 2^31 + 44100 samples a second

    QTest::newRow("PCM 16-bit mono 44100 Hz") << testdata::wav(1500) << "" << qint64(1500);
    QTest::newRow("extensible PCM with a padded chunk") << extensible << "" << qint64(500);
    QTest::newRow("no audio at all") << QByteArray() << "" << qint64(0);
    QTest::newRow("stereo") << testdata::wav(100, 2) << "2 channel(s)" << qint64(0);
    QTest::newRow("22050 Hz") << testdata::wav(100, 1, 22050) << "22050 Hz" << qint64(0);
    QTest::newRow("8-bit") << testdata::wav(100, 1, 44100, 8) << "8 bits" << qint64(0);
    QTest::newRow("IEEE float tag") << testdata::wav(100, 1, 44100, 16, 3) << "format 3" << qint64(0);
    QTest::newRow("not RIFF") << QByteArray("ID3\x04 some mp3") << "not a WAV file" << qint64(0);
    QTest::newRow("sound data cut short") << cutData << "cut short" << qint64(0);
    QTest::newRow("no data chunk") << noData << "no sound data chunk" << qint64(0);
    QTest::newRow("data before format") << dataFirst << "before the format chunk" << qint64(0);
    QTest::newRow("damaged format chunk") << damagedFmt << "format chunk is damaged" << qint64(0);
    QTest::newRow("format chunk of 14 bytes") << shortFmt << "format chunk is damaged" << qint64(0);
    QTest::newRow("stereo, no data chunk") << stereoHeaderOnly << "2 channel(s)" << qint64(0);
    QTest::newRow("no format chunk") << noFmt << "no format chunk" << qint64(0);
    QTest::newRow("chunk past the end") << runaway << "no sound data chunk" << qint64(0);
    QTest::newRow("extensible without a sub-format") << shortExtensible << "format 65534" << qint64(0);
    QTest::newRow("rate with the top bit") << hugeRate << "2147527748 Hz" << qint64(0);
    QTest::newRow("empty sound") << testdata::wav(0) << "holds no sound" << qint64(0);
    QTest::newRow("longer than allowed") << testdata::wav(kMaxInterviewAudioSeconds * 1000 + 100)
                                         << "longer than" << qint64(0);
    QTest::newRow("just within the limit") << testdata::wav(kMaxInterviewAudioSeconds * 1000) << ""
                                           << qint64(kMaxInterviewAudioSeconds * 1000);
}

void TestVariantFormat::interviewAudio()
{
    QFETCH(QByteArray, wav);
    QFETCH(QString, problem);
    QFETCH(qint64, ms);
    const QString found = InterviewAudioProblem(wav);
    if (problem.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.contains(problem), qPrintable(found));
    QCOMPARE(InterviewAudioMs(wav), ms);

    // The writer refuses what the reader would refuse, and carries the rest.
    VariantContent c = testdata::variant2022(0, 0);
    c.InterviewAudio[2] = wav;
    if (problem.isEmpty()) {
        QVERIFY(ParseVariant(SerializeVariant(c)) == c);
        return;
    }
    try {
        SerializeVariant(c);
        QFAIL("the writer took audio the reader refuses");
    } catch (const VariantError &e) {
        QCOMPARE(e.kind(), Kind::BadAudio);
        QVERIFY(e.message().contains("question 3"));
    }
}

// The reader takes an interview recording's lines exactly as Qt's strict
// Base64 reads the joined lines: padding only at the very end, nothing
// outside the alphabet; line breaks (CR LF, LF, a CR inside a line) never
// count, wherever they fall.
namespace {
// A short recording whose Base64 ends in "==".
QByteArray wavPaddedTwice()
{
    for (int ms = 40;; ++ms)
        if (testdata::wav(ms).size() % 3 == 1)
            return testdata::wav(ms);
}
} // namespace

void TestVariantFormat::interviewAudioText_data()
{
    QTest::addColumn<QByteArray>("lines");
    const QByteArray b64 = wavPaddedTwice().toBase64();
    QByteArray crlf, lf;
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        crlf += (i ? "\r\n" : "") + b64.mid(i, 76);
        lf += (i ? "\n" : "") + b64.mid(i, 76);
    }
    const QByteArray body = b64.chopped(2);
    QTest::newRow("lines of 76, CR LF") << crlf;
    QTest::newRow("lines of 76, LF") << lf;
    QTest::newRow("one line") << b64;
    QTest::newRow("padding split over two lines") << body + "=\r\n=";
    QTest::newRow("padding on a line of its own") << body + "\r\n==";
    QTest::newRow("CR inside a line") << body.left(10) + "\r" + body.mid(10) + "==";
    QTest::newRow("one padding character short") << body + "=";
    QTest::newRow("padding left out") << body;
    QTest::newRow("padding in the middle") << body.left(8) + "==" + body.mid(8);
    QTest::newRow("three padding characters") << body.chopped(1) + "===";
    QTest::newRow("a space") << body.left(8) + " " + body.mid(9) + "==";
    QTest::newRow("a tab at the end") << b64 + "\t";
    QTest::newRow("a byte outside ASCII") << body.left(8) + "\xD0" + body.mid(9) + "==";
    QTest::newRow("second padding not last") << body + "=A";
    QTest::newRow("padding, then an empty line") << b64 + "\r\n";
}

void TestVariantFormat::interviewAudioText()
{
    QFETCH(QByteArray, lines);
    VariantContent c = testdata::variant2022(0, 0);
    c.InterviewAudio[2] = wavPaddedTwice();
    QByteArray file = SerializeVariant(c);
    // the recording's lines as the writer made them, replaced by the row's
    const QByteArray written = c.InterviewAudio[2].toBase64();
    const qsizetype from = file.indexOf(written.left(76));
    QVERIFY(from > 0);
    const qsizetype to = file.indexOf("\r\n", file.indexOf(written.right(8), from));
    QVERIFY(to > from);
    file.replace(from, to - from, lines);

    QByteArray joined = lines;
    joined.replace("\r", "").replace("\n", "");
    const auto qt = QByteArray::fromBase64Encoding(joined, QByteArray::AbortOnBase64DecodingErrors);
    const bool readable = qt && !qt.decoded.isEmpty() && InterviewAudioProblem(qt.decoded).isEmpty();
    try {
        const VariantContent read = ParseVariant(file);
        QVERIFY2(readable, "the reader took what Qt refuses");
        QCOMPARE(read.InterviewAudio[2], qt.decoded);
    } catch (const VariantError &e) {
        QVERIFY2(!readable, qPrintable(e.message()));
        QCOMPARE(e.kind(), Kind::BadAudio);
    }
}

void TestVariantFormat::writerRefuses2022_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("fifth key point") << "Q5" << "fifth task 2 key point";
    QTest::newRow("task 3 plan") << "I3" << "task 3 plan";
    QTest::newRow("task 3 photo") << "photo3" << "task 3 photos";
    QTest::newRow("fifth plan item") << "I4_5" << "fifth task 4 plan item";
    QTest::newRow("text equal to its terminator") << "end" << "terminator";
    QTest::newRow("line break in a question") << "break" << "line break";
    QTest::newRow("interview in a classic variant") << "classic" << "no interview questions";
    QTest::newRow("audio in a classic variant") << "classicAudio" << "no interview questions";
    QTest::newRow("unknown format") << "format9" << "unknown exam format";
}

// Nothing a record holds is dropped silently: fields the format lacks are
// refused, not left out.
void TestVariantFormat::writerRefuses2022()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    VariantContent c = testdata::variant2022();
    if (change == "Q5") c.Task2Questions[4] = "5) extra";
    else if (change == "I3") c.Task3Items[1] = "item";
    else if (change == "photo3") testdata::setPicture(c, 3, testdata::jpeg(3));
    else if (change == "I4_5") c.Task4Items[4] = "extra";
    else if (change == "end") c.Task3Text = "<End";
    else if (change == "break") c.InterviewQuestions[1] = "two\nlines";
    else if (change == "classic") { c = testdata::variant(); c.InterviewQuestions[0] = "Why?"; }
    else if (change == "classicAudio") { c = testdata::variant(); c.InterviewAudio[4] = testdata::wav(100); }
    else if (change == "format9") c.Format = ExamFormat(9);
    QTemporaryDir tmp;
    const QString path = tmp.filePath("1.vrf");
    try {
        SaveVariant(c, path);
        QFAIL("the writer accepted content the format cannot hold");
    } catch (const VariantError &e) {
        QCOMPARE(e.kind(), Kind::BadContent);
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestVariantFormat)
#include "tst_variantformat.moc"
