// INI store, registry stand-in, shell folders, data folders and the
// protected password.
#include "Param.h"
#include "ProtectedPassword.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}
QByteArray cp(const QString &s)
{
    return UnicodeToCp1251(s);
}
} // namespace

class TestParam : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    QString ini;
    QStringList messages;

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
        qputenv("XDG_DESKTOP_DIR", (home.path() + "/Desktop").toUtf8());
        qunsetenv("ALLUSERSPROFILE");
        SetRegistryMessageHandler([this](const QString &t) { messages << t; });
    }
    void init()
    {
        ini = home.filePath("setting.ini");
        QFile::remove(ini);
        messages.clear();
    }

    void readString_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString d = "DEF";
        QTest::newRow("plain") << QByteArray("[options]\r\nMusic=2\r\n") << "options" << "Music" << "2";
        QTest::newRow("case-insensitive names") << QByteArray("[OPTIONS]\r\nmUsIc=2\r\n") << "options" << "MUSIC" << "2";
        QTest::newRow("blanks trimmed") << QByteArray("  [ options ]  \r\n  Music  =   a b  \t\r\n") << "options" << "Music" << "a b";
        QTest::newRow("after first =") << QByteArray("[options]\r\nk=a=b\r\n") << "options" << "k" << "a=b";
        QTest::newRow("double quotes") << QByteArray("[options]\r\nk= \" x \" \r\n") << "options" << "k" << " x ";
        QTest::newRow("single quotes") << QByteArray("[options]\r\nk='x'\r\n") << "options" << "k" << "x";
        QTest::newRow("one pair only") << QByteArray("[options]\r\nk=\"\"x\"\"\r\n") << "options" << "k" << "\"x\"";
        QTest::newRow("mismatched quotes") << QByteArray("[options]\r\nk=\"x'\r\n") << "options" << "k" << "\"x'";
        QTest::newRow("empty value present") << QByteArray("[options]\r\nProxyPort=\r\n") << "options" << "ProxyPort" << "";
        QTest::newRow("missing key") << QByteArray("[options]\r\nA=1\r\n") << "options" << "B" << d;
        QTest::newRow("missing section") << QByteArray("[other]\r\nA=1\r\n") << "options" << "A" << d;
        QTest::newRow("key of other section") << QByteArray("[a]\r\nK=1\r\n[b]\r\nX=2\r\n") << "b" << "K" << d;
        QTest::newRow("key before any section") << QByteArray("K=1\r\n[a]\r\n") << "a" << "K" << d;
        QTest::newRow("first duplicate wins") << QByteArray("[a]\r\nK=1\r\nK=2\r\n") << "a" << "K" << "1";
        QTest::newRow("LF only") << QByteArray("[a]\nK=1\n") << "a" << "K" << "1";
        QTest::newRow("CR only") << QByteArray("[o]\rA=0\r[a]\rK=1\rL=2\r") << "a" << "K" << "1";
        QTest::newRow("CR only, key of the next section")
            << QByteArray("[a]\rK=1\r[b]\rX=2\r") << "b" << "K" << d;
        QTest::newRow("mixed line ends") << QByteArray("[a]\r\nJ=0\rK=1\nL=2") << "a" << "L" << "2";
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF[options]\r\nVerUpdate=False\r\n")
                                               << "options" << "VerUpdate" << "False";
        QTest::newRow("UTF-8 mark, Cyrillic read as UTF-8")
            << QByteArray("\xEF\xBB\xBF[options]\r\nLogin=") + QString("Анна").toUtf8() + "\r\n"
            << "options" << "Login" << "Анна";
        QTest::newRow("UTF-8 mark and CR only")
            << QByteArray("\xEF\xBB\xBF[options]\rProxyCon=True\rProxyPort=8080\r") << "options"
            << "ProxyPort" << "8080";
        QTest::newRow("no final newline") << QByteArray("[a]\r\nK=1") << "a" << "K" << "1";
        QTest::newRow("lowercase true stays text") << QByteArray("[options]\r\nVerUpdate=true\r\n") << "options" << "VerUpdate" << "true";
        QTest::newRow("first of two sections of one name")
            << QByteArray("[A]\r\nK=1\r\n[b]\r\n[a]\r\nK=2\r\n") << "a" << "K" << "1";
        QTest::newRow("header with text after the bracket")
            << QByteArray("[ab]\r\n[a] note\r\nK=1\r\n") << "a" << "K" << "1";
        QTest::newRow("header without closing bracket")
            << QByteArray("[x]\r\n[ abc \r\nK=1\r\n") << "abc" << "K" << "1";
        QTest::newRow("cyrillic section, other case, behind others")
            << cp("[Другой]\r\nK=0\r\n[пакеты1]\r\nK=2\r\n[ПАКЕТЫ]\r\nK=1\r\n") << "пакеты" << "K" << "1";
        QTest::newRow("cyrillic key") << (cp("[Packs]\r\nВариант 0=Пакет 1\r\n")) << "packs" << "вариант 0" << "Пакет 1";
        QTest::newRow("garbage lines") << QByteArray("\x01\x02 no equals\r\n[a\r\n]]]\r\n=\r\n\0\0\0\r\n", 30) << "a" << "K" << d;
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01[options]\x00=\r\n", 16) << "options" << "" << d;
        QTest::newRow("empty file") << QByteArray() << "options" << "Music" << d;
        QTest::newRow("huge line then key")
            << (QByteArray("[a]\r\n") + QByteArray(100 * 1024, 'x') + "\r\nK=v\r\n") << "a" << "K" << "v";
        QTest::newRow("capped at 2047")
            << (QByteArray("[a]\r\nK=") + QByteArray(5000, 'y') + "\r\n") << "a" << "K" << QString(2047, 'y');
    }
    void readString()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeAll(ini, content);
        QCOMPARE(IniReadString(ini, section, key, "DEF"), expected);
    }

    void readMissingOrUnreadable()
    {
        QCOMPARE(IniReadString(home.filePath("none.ini"), "options", "RootDir", "d"), QString("d"));
        QCOMPARE(IniReadInteger(home.filePath("none.ini"), "options", "DefineUpdate", 10), 10);
        // A folder where the file should be, and a file without read access.
        QCOMPARE(IniReadString(home.path(), "options", "k", "d"), QString("d"));
        // A named pipe in place of the file gives the default at once and is
        // not replaced by a write.
        const QString fifo = home.filePath("fifo.ini");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(IniReadString(fifo, "options", "k", "d"), QString("d"));
        QCOMPARE(IniReadInteger(fifo, "options", "n", 7), 7);
        IniWriteString(fifo, "options", "k", "v");
        QVERIFY(!QFileInfo(fifo).isFile());
        QFile::remove(fifo);
        writeAll(ini, "[options]\r\nk=v\r\n");
        QFile::setPermissions(ini, QFileDevice::WriteOwner);
        if (::geteuid() != 0)
            QCOMPARE(IniReadString(ini, "options", "k", "d"), QString("d"));
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void readInteger_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << "42" << 42;
        QTest::newRow("negative") << "-7" << -7;
        QTest::newRow("plus") << "+7" << 7;
        QTest::newRow("hex 0x") << "0x1F" << 31;
        QTest::newRow("hex 0X") << "0X1f" << 31;
        QTest::newRow("hex $") << "$1F" << 31;
        QTest::newRow("hex all ones") << "$FFFFFFFF" << -1;
        QTest::newRow("blanks") << "  12  " << 12;
        QTest::newRow("quoted") << "\"12\"" << 12;
        QTest::newRow("12abc") << "12abc" << -99;
        QTest::newRow("empty") << "" << -99;
        QTest::newRow("only prefix") << "0x" << -99;
        QTest::newRow("max") << "2147483647" << 2147483647;
        QTest::newRow("min") << "-2147483648" << int(-2147483648LL);
        QTest::newRow("overflow") << "2147483648" << -99;
        QTest::newRow("hex overflow") << "0x100000000" << -99;
        QTest::newRow("float") << "1.5" << -99;
        QTest::newRow("inner blank") << "1 2" << -99;
    }
    void readInteger()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        writeAll(ini, cp("[options]\r\nN=" + stored + "\r\n"));
        QCOMPARE(IniReadInteger(ini, "options", "N", -99), expected);
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("new file") << QByteArray() << "options" << "Music" << "1"
                                  << QByteArray("[options]\r\nMusic=1\r\n");
        QTest::newRow("replace in place, other lines untouched")
            << QByteArray("; note\r\n[OPTIONS]\r\nmusic = 3\r\nX=y\n\r\n") << "options" << "Music" << "0"
            << QByteArray("; note\r\n[OPTIONS]\r\nmusic=0\r\nX=y\n\r\n");
        QTest::newRow("new key at end of section before blank")
            << QByteArray("[a]\r\nK=1\r\n\r\n[b]\r\nZ=2\r\n") << "a" << "N" << "v"
            << QByteArray("[a]\r\nK=1\r\nN=v\r\n\r\n[b]\r\nZ=2\r\n");
        QTest::newRow("new key in last section without newline")
            << QByteArray("[a]\r\nK=1") << "A" << "N" << "v" << QByteArray("[a]\r\nK=1\r\nN=v\r\n");
        QTest::newRow("new section at end")
            << QByteArray("[a]\r\nK=1\r\n") << "b" << "N" << "v" << QByteArray("[a]\r\nK=1\r\n[b]\r\nN=v\r\n");
        QTest::newRow("new section after unterminated line")
            << QByteArray("junk") << "b" << "N" << "v" << QByteArray("junk\r\n[b]\r\nN=v\r\n");
        QTest::newRow("empty value stays") << QByteArray("[o]\r\nP=1\r\n") << "o" << "P" << ""
                                           << QByteArray("[o]\r\nP=\r\n");
        QTest::newRow("line breaks in value are blanked")
            << QByteArray() << "o" << "P" << "a\r\n[x]\nb" << QByteArray("[o]\r\nP=a  [x] b\r\n");
        QTest::newRow("cyrillic in cp1251")
            << QByteArray() << "Packs" << "Вариант 1" << "Пакет" << cp("[Packs]\r\nВариант 1=Пакет\r\n");
        QTest::newRow("garbage kept byte for byte")
            << QByteArray("\x00\x98\xff\r\n[o]\r\n", 10) << "o" << "K" << "v"
            << QByteArray("\x00\x98\xff\r\n[o]\r\nK=v\r\n", 15);
    }
    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        if (!before.isEmpty())
            writeAll(ini, before);
        IniWriteString(ini, section, key, value);
        QCOMPARE(readAll(ini), after);
        QCOMPARE(IniReadString(ini, section, key, "DEF"), trimmedValue(value));
    }

    // Nothing of a file with foreign line ends or a byte-order mark is lost
    // when a key is written into it.
    void writeKeepsForeignForm_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("CR only") << QByteArray("[o]\rA=1\r[p]\rB=2\r")
                                 << QByteArray("[o]\rA=1\rK=v\r\n[p]\rB=2\r");
        QTest::newRow("UTF-8 mark")
            << QByteArray("\xEF\xBB\xBF[o]\r\nName=") + QString("Ёж").toUtf8() + "\r\n"
            << QByteArray("\xEF\xBB\xBF[o]\r\nName=") + QString("Ёж").toUtf8() + "\r\nK=v\r\n";
    }
    void writeKeepsForeignForm()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        writeAll(ini, before);
        IniWriteString(ini, "o", "K", "v");
        QCOMPARE(readAll(ini), after);
        QCOMPARE(IniReadString(ini, "o", "K", "DEF"), QString("v"));
        IniWriteString(ini, "o", "Cyr", "Ёж");
        QCOMPARE(IniReadString(ini, "o", "Cyr", "DEF"), QString("Ёж"));
    }

    // One read, many edits, one rewrite; no rewrite when nothing changed.
    void documentBatch()
    {
        writeAll(ini, "[list]\r\nA=1\r\n\r\n[a]\r\nK=1\r\n[b]\r\nK=2\r\n");
        const QByteArray before = readAll(ini);
        {
            IniDocument doc(ini);
            QCOMPARE(doc.readString("B", "k", "DEF"), QString("2"));
            doc.writeString("a", "K", "1"); // the same value
            QVERIFY(!doc.modified());
            QVERIFY(doc.commit());
        }
        QCOMPARE(readAll(ini), before);
        QFile::setPermissions(ini, QFileDevice::ReadOwner); // a rewrite would now fail
        {
            IniDocument doc(ini);
            doc.writeString("b", "K", "2");
            QVERIFY(doc.commit()); // nothing to write, nothing tried
        }
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        IniDocument doc(ini);
        doc.writeString("list", "B", "2");     // into the middle of the file
        doc.appendEmptyLine();
        doc.writeString("c", "K", "3");        // a new section at the end
        doc.writeString("b", "L", "4");        // the index after an insertion
        doc.deleteKey("a", "K");
        QCOMPARE(doc.readString("c", "K", "DEF"), QString("3"));
        QCOMPARE(doc.readString("b", "L", "DEF"), QString("4"));
        QCOMPARE(readAll(ini), before);        // nothing written before commit
        QVERIFY(doc.commit());
        QCOMPARE(readAll(ini), QByteArray("[list]\r\nA=1\r\nB=2\r\n\r\n[a]\r\n[b]\r\nK=2\r\nL=4\r\n"
                                          "\r\n[c]\r\nK=3\r\n"));
    }

    // commit(beforeRename): the new text is complete in its temporary file
    // when beforeRename runs, but the old file is still the one in place; it
    // is replaced only when beforeRename agrees, and otherwise stays as it
    // was. With nothing changed beforeRename still runs and nothing is
    // written.
    void commitBeforeRename_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("changed, agreed") << true << true << true << true;
        QTest::newRow("changed, refused") << true << false << false << false;
        QTest::newRow("unchanged, agreed") << false << true << true << false;
        QTest::newRow("unchanged, refused") << false << false << false << false;
    }
    void commitBeforeRename()
    {
        QFETCH(bool, change);
        QFETCH(bool, agree);
        QFETCH(bool, committed);
        QFETCH(bool, replaced);
        QTemporaryDir folder;
        const QString file = folder.filePath("Variants.ini");
        const QByteArray before("[list]\r\nA=1\r\n");
        writeAll(file, before);
        IniDocument doc(file);
        if (change)
            doc.writeString("list", "B", "2");
        int calls = 0;
        bool oldInPlace = false;
        const bool ok = doc.commit([&] {
            ++calls;
            // The old file is untouched while the caller finishes its work.
            oldInPlace = readAll(file) == before;
            return agree;
        });
        QCOMPARE(calls, 1);
        QVERIFY(oldInPlace);
        QCOMPARE(ok, committed);
        QCOMPARE(readAll(file), replaced ? QByteArray("[list]\r\nA=1\r\nB=2\r\n") : before);
        // No temporary file is left behind either way.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Variants.ini"});
    }

    void emptyValueVsDefault()
    {
        IniWriteString(ini, "options", "ProxyPort", "");
        QCOMPARE(IniReadString(ini, "options", "ProxyPort", "3128"), QString(""));
        QCOMPARE(IniReadInteger(ini, "options", "ProxyPort", 3128), 3128);
    }

    void deleteKey()
    {
        writeAll(ini, "[a]\r\nK=1\r\nL=2\r\n[b]\r\nK=3\r\n");
        IniDeleteKey(ini, "A", "k");
        QCOMPARE(readAll(ini), QByteArray("[a]\r\nL=2\r\n[b]\r\nK=3\r\n"));
        IniDeleteKey(ini, "a", "missing");
        IniDeleteKey(ini, "nosection", "K");
        QCOMPARE(readAll(ini), QByteArray("[a]\r\nL=2\r\n[b]\r\nK=3\r\n"));
        IniDeleteKey(home.filePath("absent.ini"), "a", "K");
        QVERIFY(!QFile::exists(home.filePath("absent.ini")));
    }

    void variantsRoundTrip()
    {
        // A pack list with Cyrillic keys, mixed endings and the byte 0x98
        // survives writes to other keys unchanged.
        QByteArray original = cp("[Variants]\r\nВариант 0=Встроенный вариант\r\nВариант 1=Пакет 1\\v1.vrf\r\n"
                                 "\r\n[Pack1]\r\nName=\"Тренировочный «пакет»\"\r\n");
        original += QByteArray("Raw=\x98\xC0\xFF\r\n");
        writeAll(ini, original);
        QCOMPARE(IniReadString(ini, "variants", "вариант 0", ""), QString("Встроенный вариант"));
        QCOMPARE(IniReadString(ini, "Pack1", "Name", ""), QString("Тренировочный «пакет»"));
        QCOMPARE(IniReadString(ini, "Pack1", "Raw", ""), QString(QChar(0x98)) + "Ая");
        IniWriteString(ini, "Pack1", "Raw", IniReadString(ini, "Pack1", "Raw", ""));
        IniWriteString(ini, "Variants", "Вариант 1", "Пакет 1\\v1.vrf");
        QCOMPARE(readAll(ini), original);
        IniWriteString(ini, "Variants", "Вариант 2", "x");
        IniDeleteKey(ini, "Variants", "Вариант 2");
        QCOMPARE(readAll(ini), original);
    }

    void writeIsAtomicAndRespectsReadOnly()
    {
        writeAll(ini, "[o]\r\nK=1\r\n");
        IniWriteString(ini, "o", "K", "2");
        QCOMPARE(QDir(home.path()).entryList({"setting.ini*"}, QDir::Files | QDir::Hidden), QStringList{"setting.ini"});
        QFile::setPermissions(ini, QFileDevice::ReadOwner);
        IniWriteString(ini, "o", "K", "3");
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (::geteuid() != 0)
            QCOMPARE(IniReadString(ini, "o", "K", ""), QString("2"));
        // Missing folder: created.
        const QString nested = home.filePath("new/dir/x.ini");
        IniWriteString(nested, "o", "K", "v");
        QCOMPARE(IniReadString(nested, "o", "K", ""), QString("v"));
    }

    void encodingTable()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        QCOMPARE(UnicodeToCp1251(Cp1251ToUnicode(all)), all);
        QCOMPARE(Cp1251ToUnicode("\x98"), QString(QChar(0x98)));
        QCOMPARE(Cp1251ToUnicode("\xB9\xA8\xB8"), QString("№Ёё"));
        QCOMPARE(UnicodeToCp1251(QString::fromUtf8("中")), QByteArray("?"));
    }

    // ---- registry stand-in ----
    void registryRoots_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("ok");
        for (const char *r : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_USERS", "HKEY_CURRENT_CONFIG",
                              "HKEY_CLASSES_ROOT"})
            QTest::newRow(r) << QString(r) << true;
        QTest::newRow("trailing blank") << "HKEY_CURRENT_USER " << false;
        QTest::newRow("lower case") << "hkey_current_user" << false;
        QTest::newRow("short form") << "HKCU" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("path-like") << "../HKEY_CURRENT_USER" << false;
    }
    void registryRoots()
    {
        QFETCH(QString, root);
        QFETCH(bool, ok);
        QCOMPARE(RootKey(root), ok);
        RegWriteKeyString(root, "Software\\Test", "V", "x");
        const QString read = RegReadKeyString(root, "software\\TEST", "v");
        if (ok) {
            QCOMPARE(read, QString("x"));
            QVERIFY(messages.isEmpty());
        } else {
            QCOMPARE(read, QString());
            QCOMPARE(messages, (QStringList{"Ошибка назначения ключа ресстра!", "Ошибка назначения ключа ресстра!"}));
            QVERIFY(!RegDeleteKeyTree(root, "Software\\Test"));
        }
        // Nothing outside the store folder is created for any root name.
        QCOMPARE(QDir(RegistryStoreDir()).entryList(QDir::Files).filter("..").size(), 0);
    }

    // Each accessor holds its own root and its own message handler: one
    // accessor's choice never changes what another works on.
    void registryAccessorsApart()
    {
        QStringList own;
        RegistryAccess users([&own](const QString &t) { own << t; });
        RegistryAccess current;
        QVERIFY(users.selectRoot("HKEY_USERS"));
        QCOMPARE(current.root(), QString("HKEY_CURRENT_USER"));
        users.writeString("Software\\Apart", "V", "users");
        current.writeString("Software\\Apart", "V", "current");
        QCOMPARE(users.readString("Software\\Apart", "V"), QString("users"));
        QCOMPARE(current.readString("Software\\Apart", "V"), QString("current"));
        QVERIFY(!users.selectRoot("HKCU"));
        QCOMPARE(users.root(), QString("HKEY_CURRENT_USER"));
        users.writeString("Software\\\\Bad", "V", "x");
        QCOMPARE(own, QStringList{"Ошибка записи значения реестра!"});
        QVERIFY(messages.isEmpty());
        QVERIFY(RegDeleteKeyTree("HKEY_USERS", "Software\\Apart"));
        QVERIFY(current.deleteKeyTree("Software\\Apart"));
    }

    void registryReadCreatesKey()
    {
        QCOMPARE(RegReadKeyString("HKEY_CURRENT_USER", "Software\\New\\Key", "Absent"), QString());
        QVERIFY(messages.isEmpty());
        QVERIFY(RegDeleteKeyTree("HKEY_CURRENT_USER", "Software\\New")); // existed: created by the read
        QVERIFY(!RegDeleteKeyTree("HKEY_CURRENT_USER", "Software\\New"));
    }

    void registryBadPath()
    {
        QCOMPARE(RegReadKeyString("HKEY_CURRENT_USER", "Software\\\\Bad", "V"), QString());
        RegWriteKeyString("HKEY_CURRENT_USER", "Software\\\\Bad", "V", "x");
        QCOMPARE(messages, (QStringList{"Ошибка открытия ключа ресстра!", "Ошибка записи значения реестра!"}));
    }

    void registryDeleteTree()
    {
        const QString key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VemloEGEPersonal";
        RegWriteKeyString("HKEY_CURRENT_USER", key, "DisplayName", "VemloЕГЭ English Персональный");
        RegWriteKeyString("HKEY_CURRENT_USER", key + "\\Sub", "A", "1");
        RegWriteKeyString("HKEY_CURRENT_USER", key + "X", "Keep", "1"); // sibling with same prefix
        QVERIFY(RegDeleteKeyTree("HKEY_CURRENT_USER", key.toUpper()));
        QCOMPARE(RegReadKeyString("HKEY_CURRENT_USER", key, "DisplayName"), QString());
        QCOMPARE(RegReadKeyString("HKEY_CURRENT_USER", key + "\\Sub", "A"), QString());
        QCOMPARE(RegReadKeyString("HKEY_CURRENT_USER", key + "X", "Keep"), QString("1"));
        QVERIFY(messages.isEmpty());
    }

    // Deleting the last value removes the store file; keys that reads made
    // hold no value and do not keep it.
    void registryEmptyStoreRemoved()
    {
        const QString store = RegistryStoreDir() + "/HKEY_CURRENT_USER.json";
        QFile::remove(store);
        const QString shell = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
        QVERIFY(!RegReadKeyString("HKEY_CURRENT_USER", shell, "Programs").isEmpty()); // creates keys
        RegWriteKeyString("HKEY_CURRENT_USER", "Software\\A", "V", "1");
        RegWriteKeyString("HKEY_CURRENT_USER", "Software\\B", "V", "1");
        QVERIFY(RegDeleteKeyTree("HKEY_CURRENT_USER", "Software\\A"));
        QVERIFY(QFile::exists(store));
        QVERIFY(RegDeleteKeyTree("HKEY_CURRENT_USER", "Software\\B"));
        QVERIFY(!QFile::exists(store));
        QCOMPARE(RegReadKeyString("HKEY_CURRENT_USER", "Software\\B", "V"), QString());
        QVERIFY(messages.isEmpty());
    }

    void registryDamagedStore()
    {
        RegWriteKeyString("HKEY_USERS", "K", "V", "1");
        writeAll(RegistryStoreDir() + "/HKEY_USERS.json", "{not json");
        QCOMPARE(RegReadKeyString("HKEY_USERS", "K", "V"), QString());
        RegWriteKeyString("HKEY_USERS", "K", "V", "2");
        QCOMPARE(RegReadKeyString("HKEY_USERS", "K", "V"), QString("2"));
        QVERIFY(QFile::exists(RegistryStoreDir() + "/HKEY_USERS.json.damaged"));
    }

    void shellFolders()
    {
        const QString key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
        QCOMPARE(RegReadKeyString("HKEY_CURRENT_USER", key, "Programs"), home.path() + "/data/applications");
        QCOMPARE(RegReadKeyString("HKEY_CURRENT_USER", key, "Desktop"), GetSpecialFolderPath(16));
        QVERIFY(!GetSpecialFolderPath(16).isEmpty());
        RegWriteKeyString("HKEY_CURRENT_USER", key, "Programs", "/elsewhere");
        QCOMPARE(RegReadKeyString("HKEY_CURRENT_USER", key, "programs"), QString("/elsewhere"));
        QCOMPARE(GetSpecialFolderPath(2), home.path() + "/data/applications");
        QVERIFY(!GetSpecialFolderPath(36).isEmpty());
        QCOMPARE(GetSpecialFolderPath(26), home.path() + "/config");
        QCOMPARE(GetSpecialFolderPath(-5), QString());
        QCOMPARE(GetSpecialFolderPath(9999), QString());
        QVERIFY(messages.isEmpty());
    }

    void dataFolders()
    {
        QCOMPARE(DefaultPrDataDir(), home.path() + "/data");
        qputenv("ALLUSERSPROFILE", "/srv/with blanks/");
        QCOMPARE(DefaultPrDataDir(), QString("/srv/with blanks"));
        qputenv("ALLUSERSPROFILE", "C:\\ProgramData\\");
        QCOMPARE(DefaultPrDataDir(), QString("C:/ProgramData"));
        qputenv("ALLUSERSPROFILE", "/");
        QCOMPARE(DefaultPrDataDir(), QString("/"));
        qunsetenv("ALLUSERSPROFILE");
        QCOMPARE(DataDirFor("/srv/p"), QString("/srv/p/VemloEGEPersonal/"));
        QCOMPARE(DataDirFor("/srv/p/"), QString("/srv/p/VemloEGEPersonal/"));
        QCOMPARE(DataDirFor("/srv/p//"), QString("/srv/p/VemloEGEPersonal/"));
        // the root's own "/" is the separator, never doubled
        QCOMPARE(DataDirFor("/"), QString("/VemloEGEPersonal/"));
        QCOMPARE(DataDirFor(""), QString("/VemloEGEPersonal/"));
    }

    // ---- password ----
    void password_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("ascii") << "s3cret";
        QTest::newRow("cyrillic") << "пароль №1";
        QTest::newRow("long") << QString(500, 'p');
        QTest::newRow("with =\"") << "a=\"b'";
    }
    void password()
    {
        QFETCH(QString, plain);
        const QString stored = ProtectPassword(plain);
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(plain));
        QVERIFY(!stored.contains(QString::fromLatin1(plain.toUtf8().toBase64())));
        QCOMPARE(UnprotectPassword(stored), plain);
        // Through the INI file as the network dialog stores it.
        IniWriteString(ini, "options", "ProxyPassword", stored);
        QCOMPARE(UnprotectPassword(IniReadString(ini, "options", "ProxyPassword", "")), plain);
        // Plain Base64 form is still read.
        QCOMPARE(UnprotectPassword(QString::fromLatin1(plain.toUtf8().toBase64())), plain);
        // Key file private.
        const QString keyFile = home.path() + "/config/VemloEGEPersonal/password.key";
        QVERIFY(QFile::exists(keyFile));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void passwordDamaged_data()
    {
        QTest::addColumn<QString>("stored");
        const QString good = ProtectPassword("secret");
        // Damage the sealed bytes themselves, not their Base64 text: a changed
        // character in the last group may only touch padding bits that the
        // decoder drops, and the data would then be intact.
        const qsizetype colon = good.indexOf(':');
        const QByteArray box = QByteArray::fromBase64(good.mid(colon + 1).toLatin1());
        auto flippedAt = [&](qsizetype i) {
            QByteArray b = box;
            b[i] = char(b[i] ^ 0x01);
            return good.left(colon + 1) + QString::fromLatin1(b.toBase64());
        };
        QTest::newRow("empty") << "";
        QTest::newRow("flipped byte in nonce") << flippedAt(0);
        QTest::newRow("flipped byte in tag") << flippedAt(30);
        QTest::newRow("flipped last byte") << flippedAt(box.size() - 1);
        QTest::newRow("truncated") << good.left(good.size() - 8);
        QTest::newRow("prefix only") << good.left(good.indexOf(':') + 1);
        QTest::newRow("not base64") << "!!!not*base64";
        QTest::newRow("binary non-utf8") << QString::fromLatin1(QByteArray("\xff\xfe\xfd").toBase64());
        QTest::newRow("non-latin") << "пароль";
    }
    void passwordDamaged()
    {
        QFETCH(QString, stored);
        QCOMPARE(UnprotectPassword(stored), QString());
    }

    void passwordOtherKey()
    {
        const QString stored = ProtectPassword("secret");
        const QString keyFile = home.path() + "/config/VemloEGEPersonal/password.key";
        QVERIFY(QFile::remove(keyFile));
        QCOMPARE(UnprotectPassword(stored), QString()); // another user's or lost key
        QVERIFY(!QFile::exists(keyFile));               // reading does not create a key
        QCOMPARE(UnprotectPassword(ProtectPassword("x")), QString("x"));
        QCOMPARE(ProtectPassword(""), QString());
    }

private:
    static QString trimmedValue(const QString &v)
    {
        QString t = v;
        t.replace('\r', ' ').replace('\n', ' ');
        return t.trimmed();
    }
};

QTEST_MAIN(TestParam)
#include "tst_param.moc"
