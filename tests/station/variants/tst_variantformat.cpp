#include "VariantFormat.h"
#include "VariantTestData.h"
#include "Param.h"

#include <QDir>
#include <QFile>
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
    void missingPackAndStaleFile();
    void entryFollowsFirstCharacter();
    void badPicture();
    void pictureChain();
    void packLayout();
    void writerRefuses_data();
    void writerRefuses();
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

QTEST_GUILESS_MAIN(TestVariantFormat)
#include "tst_variantformat.moc"
