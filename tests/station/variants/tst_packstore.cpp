#include "PackStore.h"
#include "Param.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>


namespace {

// Lines joined with CR LF and stored in Windows-1251, like the station's own.
QByteArray ini(const QStringList &lines, bool finalBreak = true)
{
    QByteArray out = UnicodeToCp1251(lines.join(QStringLiteral("\r\n")));
    if (finalBreak && !lines.isEmpty())
        out += "\r\n";
    return out;
}

const QStringList kExample = {
    "[list]",
    "VemloEGEVarPack0=Pack0",
    "VemloEGEVarPack2=Pack2",
    "",
    "[VemloEGEVarPack0]",
    "Вариант 0=Variants\\EGE\\Pack0\\0.vrfp",
    "",
    "[VemloEGEVarPack2]",
    "Вариант 1 Пакет 2=Variants\\EGE\\Pack2\\1.vrfp",
    "Вариант 2 Пакет 2=Variants\\EGE\\Pack2\\2.vrfp",
    "Вариант 3 Пакет 2=Variants\\EGE\\Pack2\\3.vrfp",
    "Вариант 4 Пакет 2=Variants\\EGE\\Pack2\\4.vrfp",
    "Вариант 5 Пакет 2=Variants\\EGE\\Pack2\\5.vrfp",
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestPackStore : public QObject {
    Q_OBJECT

private slots:
    void fill_data();
    void fill();
    void findVariantFile_data();
    void findVariantFile();
    void compact_data();
    void compact();
    void compactKeepsListOnFailure();
};

void TestPackStore::fill_data()
{
    QTest::addColumn<QByteArray>("file"); // "<none>": no pack list file
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sections");

    QTest::newRow("built-in pack only")
        << ini({"[list]", "VemloEGEVarPack0=Pack0", "[VemloEGEVarPack0]",
                "Вариант 0=Variants\\EGE\\Pack0\\0.vrfp"})
        << QStringList{"Вариант 0"} << QStringList{"VemloEGEVarPack0"};
    QTest::newRow("no variant line")
        << ini({"[list]", "VemloEGEVarPack0=Pack0"}) << QStringList{} << QStringList{};
    QTest::newRow("no pack list file") << QByteArray("<none>") << QStringList{} << QStringList{};
    QTest::newRow("file order, empty lines ignored")
        << ini(kExample)
        << QStringList{"Вариант 0", "Вариант 1 Пакет 2", "Вариант 2 Пакет 2", "Вариант 3 Пакет 2",
                       "Вариант 4 Пакет 2", "Вариант 5 Пакет 2"}
        << QStringList{"VemloEGEVarPack0", "VemloEGEVarPack2"};
    QTest::newRow("last line without a final break")
        << ini({"[VemloEGEVarPack0]", "Вариант 0=Variants\\EGE\\Pack0\\0.vrfp"}, false)
        << QStringList{"Вариант 0"} << QStringList{"VemloEGEVarPack0"};
    QTest::newRow("LF line ends, duplicates kept")
        << QByteArray(ini({"[VemloEGEVarPack3]", "Вариант 1 Пакет 3=Variants\\EGE\\Pack3\\1.vrfp",
                           "[VemloEGEVarPack4]", "Вариант 1 Пакет 3=Variants\\EGE\\Pack4\\1.vrfp"}))
               .replace("\r\n", "\n")
        << QStringList{"Вариант 1 Пакет 3", "Вариант 1 Пакет 3"}
        << QStringList{"VemloEGEVarPack3", "VemloEGEVarPack4"};
}

void TestPackStore::fill()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QFETCH(QStringList, sections);
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/";
    if (file != "<none>")
        writeAll(PackListPath(dataDir), file);

    QComboBox variantList;
    QToolButton viewButton;
    SetListInComboBox(&variantList, &viewButton, dataDir);
    QStringList shown;
    for (int i = 0; i < variantList.count(); ++i)
        shown.append(variantList.itemText(i));
    QCOMPARE(shown, names);
    QCOMPARE(variantList.isEnabled(), !names.isEmpty());
    QCOMPARE(viewButton.isEnabled(), !names.isEmpty());
    QCOMPARE(variantList.currentIndex(), names.isEmpty() ? -1 : 0);

    QStringList lstPack;
    SetVariantList(lstPack, dataDir);
    QCOMPARE(lstPack, sections);
}

void TestPackStore::findVariantFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("viewerSection");
    QTest::newRow("built-in") << "Вариант 0" << "Variants/EGE/Pack0/0.vrfp" << "VemloEGEVarPack0";
    QTest::newRow("pack 2") << "Вариант 4 Пакет 2" << "Variants/EGE/Pack2/4.vrfp" << "VemloEGEVarPack2";
    QTest::newRow("first section wins") << "Вариант 1 Пакет 3" << "Variants/EGE/Pack3/1.vrfp"
                                        << "VemloEGEVarPack3";
    QTest::newRow("longer name is another variant")
        << "Вариант 1 Пакет 7" << "Variants/EGE/Pack7/1.vrfp" << "VemloEGEVarPack7";
    QTest::newRow("value none is no file")
        << "Вариант 2 Пакет 5" << QString("Variants/EGE/Pack6/2.vrfp") << "VemloEGEVarPack5";
    QTest::newRow("unknown name") << "Вариант 9" << QString() << "VemloEGEVarPack7";
}

void TestPackStore::findVariantFile()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QString, viewerSection);
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/";
    writeAll(PackListPath(dataDir),
             ini(kExample
                 + QStringList{"[VemloEGEVarPack3]", "Вариант 1 Пакет 3=Variants\\EGE\\Pack3\\1.vrfp",
                               "[VemloEGEVarPack4]", "Вариант 1 Пакет 3=Variants\\EGE\\Pack4\\1.vrfp",
                               "[VemloEGEVarPack17]", "Вариант 1 Пакет 17=Variants\\EGE\\Pack17\\1.vrfp",
                               "[VemloEGEVarPack5]", "Вариант 2 Пакет 5=none", "[VemloEGEVarPack6]",
                               "Вариант 2 Пакет 5=Variants\\EGE\\Pack6\\2.vrfp", "[VemloEGEVarPack7]",
                               "Вариант 1 Пакет 7=Variants\\EGE\\Pack7\\1.vrfp"}));
    QStringList lstPack;
    SetVariantList(lstPack, dataDir);
    // an empty path: the variant is in no pack
    const std::optional<QString> found = FindVariantFile(name, lstPack, dataDir);
    QCOMPARE(found.has_value(), !path.isEmpty());
    QCOMPARE(found.value_or(QString()), path);
    QCOMPARE(FindVariantSection(name, dataDir), viewerSection);
    if (found)
        QCOMPARE(PackFilePath(dataDir, path.replace('/', '\\')), dataDir + path.replace('\\', '/'));
}

void TestPackStore::compact_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("three empty lines become one")
        << QByteArray("[list]\r\na=1\r\n\r\n\r\n\r\n[b]\r\nc=2\r\n")
        << QByteArray("[list]\r\na=1\r\n\r\n[b]\r\nc=2\r\n");
    QTest::newRow("no empty lines: unchanged") << ini(kExample).replace("\r\n\r\n", "\r\n")
                                               << ini(kExample).replace("\r\n\r\n", "\r\n");
    QTest::newRow("run at the very start") << QByteArray("\r\n\r\n[list]\r\n")
                                           << QByteArray("\r\n[list]\r\n");
    QTest::newRow("LF and no final break") << QByteArray("[list]\n\n\nx=Variants\\1")
                                           << QByteArray("[list]\r\n\r\nx=Variants\\1\r\n");
    QTest::newRow("no pack list file") << QByteArray("<none>") << QByteArray("<missing>");
}

void TestPackStore::compact()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/";
    if (before != "<none>")
        writeAll(PackListPath(dataDir), before);
    // A copy left by an interrupted close is simply replaced.
    writeAll(dataDir + "Variants2.ini", "stale");
    QVERIFY(CompactPackList(dataDir));
    QCOMPARE(readAll(PackListPath(dataDir)), after);
    if (before != "<none>")
        QVERIFY(!QFile::exists(dataDir + "Variants2.ini"));
}

void TestPackStore::compactKeepsListOnFailure()
{
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/";
    const QByteArray before = "[list]\r\n\r\n\r\na=1\r\n";
    writeAll(PackListPath(dataDir), before);
    // The copy cannot be written: a folder stands in its place.
    QVERIFY(QDir().mkpath(dataDir + "Variants2.ini"));
    QVERIFY(!CompactPackList(dataDir));
    QCOMPARE(readAll(PackListPath(dataDir)), before);
}

QTEST_MAIN(TestPackStore)
#include "tst_packstore.moc"
