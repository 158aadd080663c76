// Answer records: folder names, the attempt folder, its removal, lengths.
#include "FolderTree.h"
#include "FileReasons.h"
#include "Records.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <unistd.h>

class TestRecords : public QObject {
    Q_OBJECT

    static void touch(const QString &path, QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        f.close();
        f.setPermissions(perms);
    }

private slots:
    void cleanFolderName_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("slash in class") << "11/А" << "11А";
        QTest::newRow("backslash in class") << "11\\Б" << "11Б";
        QTest::newRow("forbidden characters") << "a:b*c?d\"e<f>g|h" << "abcdefgh";
        QTest::newRow("control characters") << QString("a\tb\nc") + QChar(0x7f) + "d" << "abcd";
        QTest::newRow("dots only") << "..." << "";
        QTest::newRow("dots and spaces") << " . .. " << "";
        QTest::newRow("parent reference") << "../../etc" << "etc";
        QTest::newRow("trailing dots and spaces") << "  Иванов.. " << "Иванов";
        QTest::newRow("inner spaces and case kept") << "Анна  Мария" << "Анна  Мария";
    }
    void cleanFolderName()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(CleanFolderName(in), out);
    }

    void dateName()
    {
        QCOMPARE(RecordsDateName(QDate(2024, 3, 5)), QStringLiteral("05_03_2024"));
        QCOMPARE(RecordsDateName(QDate(2026, 12, 15)), QStringLiteral("15_12_2026"));
    }

    void recDir_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // below the date folder
        QTest::newRow("plain") << "11А" << "Иванов" << "Иван" << "11А/Иванов Иван";
        QTest::newRow("slash in class") << "11/А" << "Иванов" << "Иван" << "11А/Иванов Иван";
        QTest::newRow("names made of dots") << "..." << ".." << "." << "Без класса/Без имени";
        QTest::newRow("empty fields") << "" << "" << "" << "Без класса/Без имени";
        QTest::newRow("only first name") << "9Б" << "  " << "Олег" << "9Б/Олег";
        QTest::newRow("spaces in class") << " 10 В " << "Ким" << "Юна" << "10 В/Ким Юна";
    }
    void recDir()
    {
        QFETCH(QString, cls);
        QFETCH(QString, surname);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        const QDate day(2024, 3, 5);
        const QString dir = MakeRecDir(tmp.path(), day, cls, surname, name);
        QCOMPARE(dir, tmp.path() + QStringLiteral("/VemloEGEPersonal/Records/05_03_2024/") + expected + "/");
        QVERIFY(QFileInfo(dir).isDir());
    }

    void repeatedAttempts()
    {
        QTemporaryDir tmp;
        const QDate day(2024, 3, 5);
        const QString first = MakeRecDir(tmp.path(), day, "11А", "Иванов", "Иван");
        touch(first + "Answer1.wav");
        const QString second = MakeRecDir(tmp.path(), day, "11А", "Иванов", "Иван");
        QVERIFY(second.endsWith("/11А/Иванов Иван (2)/"));
        touch(second + "Answer1.wav");
        const QString third = MakeRecDir(tmp.path(), day, "11А", "Иванов", "Иван");
        QVERIFY(third.endsWith("/11А/Иванов Иван (3)/"));
        // an empty folder (a cancelled countdown) is used again
        const QString fourth = MakeRecDir(tmp.path(), day, "11А", "Иванов", "Иван");
        QCOMPARE(fourth, third);
        // another day starts afresh
        QVERIFY(MakeRecDir(tmp.path(), day.addDays(1), "11А", "Иванов", "Иван").endsWith("/06_03_2024/11А/Иванов Иван/"));
    }

    // A records folder that cannot be made: the folder that failed and the
    // system's reason are told, and the folders this attempt made are gone
    // again while those that were there before stay.
    void recDirCannotBeCreated_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("failed"); // below the data folder
        QTest::addColumn<int>("error");
        const QString tooLong(200, QChar(0x0416)); // 400 bytes
        QTest::newRow("data folder is a file") << "data-file"
                                               << "11А"
                                               << "Иванов"
                                               << "VemloEGEPersonal/Records" << int(ENOTDIR);
        QTest::newRow("records root is a file") << "records-file"
                                                << "11А"
                                                << "Иванов"
                                                << "VemloEGEPersonal/Records/05_03_2024" << int(ENOTDIR);
        QTest::newRow("class too long, nothing there before")
            << "" << tooLong << "Иванов"
            << "VemloEGEPersonal/Records/05_03_2024/" + tooLong << int(ENAMETOOLONG);
        QTest::newRow("student too long, the day's folder there before")
            << "day"
            << "11А" << tooLong << "VemloEGEPersonal/Records/05_03_2024/11А/" + tooLong + " Иван"
            << int(ENAMETOOLONG);
        QTest::newRow("records root not writable") << "read-only"
                                                   << "11А"
                                                   << "Иванов"
                                                   << "VemloEGEPersonal/Records/05_03_2024" << int(EACCES);
    }
    void recDirCannotBeCreated()
    {
        QFETCH(QString, setup);
        QFETCH(QString, cls);
        QFETCH(QString, surname);
        QFETCH(QString, failed);
        QFETCH(int, error);
        QTemporaryDir tmp;
        const QString records = RecordsRoot(tmp.path());
        if (setup == "data-file") {
            touch(tmp.path() + "/VemloEGEPersonal"); // a file where the folder should be
        } else if (setup == "records-file") {
            QVERIFY(QDir().mkpath(tmp.path() + "/VemloEGEPersonal"));
            touch(records);
        } else if (setup == "day") {
            QVERIFY(QDir().mkpath(records + "/05_03_2024/10Б/Петров Пётр"));
            touch(records + "/05_03_2024/10Б/Петров Пётр/Answer1.wav");
        } else if (setup == "read-only") {
            if (geteuid() == 0)
                QSKIP("the superuser writes into read-only folders");
            QVERIFY(QDir().mkpath(records));
            QVERIFY(QFile::setPermissions(records, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            QVERIFY(QDir().mkpath(tmp.path() + "/VemloEGEPersonal"));
        }
        const QStringList before = FolderTree(tmp.path());
        RecDirFailure why;
        QCOMPARE(MakeRecDir(tmp.path(), QDate(2024, 3, 5), cls, surname, "Иван", &why), QString());
        QCOMPARE(why.path, tmp.path() + "/" + failed);
        QCOMPARE(why.reason, SystemReasonRu(error));
        QCOMPARE(FolderTree(tmp.path()), before);
        if (setup == "read-only")
            QFile::setPermissions(records, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void answerLength_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("5.9 s") << qint64(5900) << "00:05";
        QTest::newRow("60 s") << qint64(60000) << "01:00";
        QTest::newRow("65 s") << qint64(65000) << "01:05";
        QTest::newRow("59.999 s") << qint64(59999) << "00:59";
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("two minutes") << qint64(120000) << "02:00";
    }
    void answerLength()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(FormatAnswerLength(ms), text);
    }
};

QTEST_MAIN(TestRecords)
#include "tst_records.moc"
