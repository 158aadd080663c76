// The authoring tool and the sample content it builds.

#include "Param.h"
#include "VariantFormat.h"
#include "VariantTestData.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run vrftool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VRFTOOL_PATH), args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An authoring folder; pictures 1, 3 and 6 present.
void makeFolder(const QString &dir)
{
    QDir().mkpath(dir);
    writeAll(dir + "/task1.txt", "\xEF\xBB\xBFRead the text.\n");
    writeAll(dir + "/reading.txt", "First line\r\n  second line  \n\nthird.\n");
    writeAll(dir + "/task2.txt", "Study the advertisement.\n");
    writeAll(dir + "/questions.txt", "1) place\n2) price\n 3) time \n4) food\n5) Вопрос\n\n");
    writeAll(dir + "/task3.txt", "Describe a photo.\n");
    writeAll(dir + "/plan3.txt", "a\nb\nc\nd\ne\n");
    writeAll(dir + "/task4.txt", "Compare the photos.\n");
    writeAll(dir + "/plan4.txt", "v\nw\nx\ny\nz");
    writeAll(dir + "/task2.jpg", testdata::jpeg(1));
    writeAll(dir + "/task3-2.jpg", testdata::jpeg(3));
    writeAll(dir + "/task4-2.jpg", testdata::jpeg(6));
}

QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &x : v.toArray())
        out.append(x.toString());
    return out;
}

} // namespace

class TestVrftool : public QObject {
    Q_OBJECT

private slots:
    void packAndDump();
    void errors_data();
    void errors();
    void checkNamesTheLine();
    void samplePacks_data();
    void samplePacks();
    void sampleList();
};

void TestVrftool::packAndDump()
{
    QTemporaryDir tmp;
    makeFolder(tmp.filePath("src"));
    QVERIFY(QDir().mkpath(tmp.filePath("out")));
    const QString pack = tmp.filePath("out/2.vrfp");
    Run r = vrftool({"pack", tmp.filePath("src"), pack});
    QVERIFY2(r.code == 0, r.err.constData());

    r = vrftool({"dump", pack, "--pictures", tmp.filePath("pics")});
    QVERIFY2(r.code == 0, r.err.constData());
    QJsonParseError pe;
    const QJsonObject o = QJsonDocument::fromJson(r.out, &pe).object();
    QCOMPARE(pe.error, QJsonParseError::NoError);
    QCOMPARE(o.value("Task1Text").toString(), QString("Read the text."));
    QCOMPARE(o.value("ReadingText").toString(), QString("First line second line third."));
    QCOMPARE(strings(o.value("Task2Questions")),
             (QStringList{"1) place", "2) price", " 3) time ", "4) food", "5) Вопрос"}));
    QCOMPARE(strings(o.value("Task4Items")), (QStringList{"v", "w", "x", "y", "z"}));
    QCOMPARE(o.value("Pictures").toArray(), (QJsonArray{1, 3, 6}));
    QCOMPARE(readAll(tmp.filePath("pics/out1.jpg")), testdata::jpeg(1));
    QCOMPARE(readAll(tmp.filePath("pics/out3.jpg")), testdata::jpeg(3));
    QCOMPARE(readAll(tmp.filePath("pics/out6.jpg")), testdata::jpeg(6));
    QCOMPARE(QDir(tmp.filePath("pics")).entryList(QDir::Files).size(), 3);

    // The pack loads in the station the same way.
    const VariantContent c = LoadVariant(pack, tmp.filePath("scratch"));
    QCOMPARE(c.Task2Questions[2], QString(" 3) time "));
    QCOMPARE(c.pictureData(3), testdata::jpeg(3));
    QVERIFY(!c.hasPicture(2));

    // A plain variant file is the pack's only entry.
    r = vrftool({"pack", tmp.filePath("src"), tmp.filePath("out/2.vrf")});
    QCOMPARE(r.code, 0);
    QCOMPARE(readAll(tmp.filePath("out/2.vrf")), ReadVariantEntry(pack));
}

void TestVrftool::errors_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << "" << QStringList{} << "usage";
    QTest::newRow("unknown command") << "" << QStringList{"unpack", "x"} << "usage";
    QTest::newRow("missing text file") << "no-plan4" << QStringList{"pack", "@src", "@1.vrfp"} << "plan4.txt";
    QTest::newRow("four questions") << "four-questions" << QStringList{"pack", "@src", "@1.vrfp"}
                                    << "exactly 5 lines";
    QTest::newRow("picture not a JPEG") << "bad-jpeg" << QStringList{"pack", "@src", "@1.vrfp"}
                                        << "not a JPEG";
    QTest::newRow("character outside Windows-1251")
        << "accent" << QStringList{"pack", "@src", "@1.vrfp"} << "Windows-1251";
    QTest::newRow("pack name without a number") << "" << QStringList{"pack", "@src", "@x.vrfp"}
                                                << "variant number";
    QTest::newRow("dump of a missing pack") << "" << QStringList{"dump", "@9.vrfp"} << "does not exist";
    QTest::newRow("dump of a pack without its entry")
        << "wrong-entry" << QStringList{"dump", "@3.vrfp"} << "no entry \"3.vrf\"";
}

void TestVrftool::errors()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    makeFolder(tmp.filePath("src"));
    if (setup == "no-plan4")
        QFile::remove(tmp.filePath("src/plan4.txt"));
    else if (setup == "four-questions")
        writeAll(tmp.filePath("src/questions.txt"), "a\nb\nc\nd\n");
    else if (setup == "bad-jpeg")
        writeAll(tmp.filePath("src/task3-1.jpg"), "GIF89a");
    else if (setup == "accent")
        writeAll(tmp.filePath("src/task4.txt"), "Caf\xC3\xA9\n");
    else if (setup == "wrong-entry") {
        QVERIFY(vrftool({"pack", tmp.filePath("src"), tmp.filePath("4.vrfp")}).code == 0);
        QVERIFY(QFile::rename(tmp.filePath("4.vrfp"), tmp.filePath("3.vrfp")));
    }
    for (QString &a : args)
        if (a.startsWith('@'))
            a = tmp.filePath(a.mid(1));
    const Run r = vrftool(args);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

void TestVrftool::checkNamesTheLine()
{
    QTemporaryDir tmp;
    QByteArray file = SerializeVariant(testdata::variant());
    // Cut inside task 3 photo 2: the "Image3" line never comes.
    file.truncate(file.indexOf("Image3"));
    const int lastLine = file.count('\n') + 1;
    writeAll(tmp.filePath("5.vrf"), file);
    Run r = vrftool({"check", tmp.filePath("5.vrf")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("5.vrf:%1: ").arg(lastLine).toUtf8()), r.err.constData());
    QVERIFY2(r.err.contains("\"Image3\""), r.err.constData());

    file = SerializeVariant(testdata::variant());
    file.replace("Image1\r\nYes\r\n", "Image1\r\nyes\r\n");
    writeAll(tmp.filePath("5.vrf"), file);
    r = vrftool({"check", tmp.filePath("5.vrf")});
    // "yes" reads as "no picture"; the file still reads, with a note.
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("note: the flag of the task 3 photo 1"), r.out.constData());
}

void TestVrftool::samplePacks_data()
{
    QTest::addColumn<QString>("pack");
    QTest::addColumn<QString>("source");
    QTest::newRow("built-in variant") << "Variants/EGE/Pack0/0.vrfp" << "src/v0";
    for (int k = 1; k <= 5; ++k)
        QTest::addRow("pack 1 variant %d", k) << QStringLiteral("Variants/EGE/Pack1/%1.vrfp").arg(k)
                                              << QStringLiteral("src/v%1").arg(k);
}

// Every sample goes writer -> pack -> LoadVariant unchanged: the texts of its
// folder, the pictures byte for byte, and written again it gives the same
// variant file.
void TestVrftool::samplePacks()
{
    QFETCH(QString, pack);
    QFETCH(QString, source);
    const QString root = QStringLiteral(VEMLO_SAMPLE_PACKS_DIR "/");
    QTemporaryDir tmp;
    const VariantContent c = LoadVariant(root + pack, tmp.filePath("scratch"));
    QCOMPARE(QDir(tmp.filePath("scratch")).entryList(QDir::Files), QStringList());

    const QStringList questions = QString::fromUtf8(readAll(root + source + "/questions.txt")).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(QStringList(c.Task2Questions.begin(), c.Task2Questions.end()), questions);
    QVERIFY(c.ReadingText.size() > 400);
    QVERIFY(!c.ReadingText.contains('\n'));
    const char *files[] = {"task2.jpg", "task3-1.jpg", "task3-2.jpg", "task3-3.jpg", "task4-1.jpg", "task4-2.jpg"};
    for (int k = 1; k <= kVariantPictureCount; ++k) {
        QCOMPARE(c.pictureData(k), readAll(root + source + "/" + files[k - 1]));
        QVERIFY(!c.picture(k).isNull());
    }
    QCOMPARE(SerializeVariant(c), ReadVariantEntry(root + pack));
    const QString served = QString(pack).replace("Variants/EGE/", "EGE/").replace(".vrfp", ".vrf");
    QCOMPARE(readAll(root + served), ReadVariantEntry(root + pack));
}

void TestVrftool::sampleList()
{
    const QString list = QStringLiteral(VEMLO_SAMPLE_PACKS_DIR "/Variants.ini");
    QCOMPARE(IniReadString(list, "list", "VemloEGEVarPack0", ""), QString("Pack0"));
    QCOMPARE(IniReadString(list, "list", "VemloEGEVarPack1", ""), QString("Pack1"));
    QCOMPARE(IniReadString(list, "VemloEGEVarPack0", "Вариант 0", ""),
             QString("Variants\\EGE\\Pack0\\0.vrfp"));
    QCOMPARE(IniReadString(list, "VemloEGEVarPack1", "Вариант 5 Пакет 1", ""),
             QString("Variants\\EGE\\Pack1\\5.vrfp"));
}

QTEST_GUILESS_MAIN(TestVrftool)
#include "tst_vrftool.moc"
