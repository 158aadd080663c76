// Recursive folder removal of the uninstaller and the station.
#include "FileOps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
void touch(const QString &path, const QByteArray &data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}
void chmodPath(const QString &path, mode_t mode)
{
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}
} // namespace

class TestFileOps : public QObject {
    Q_OBJECT
private slots:
    void removesEverything_data()
    {
        QTest::addColumn<QStringList>("files");     // relative to the folder
        QTest::addColumn<QStringList>("readOnly");  // files and folders made 0444/0555
        QTest::newRow("empty folder") << QStringList{} << QStringList{};
        QTest::newRow("plain files") << QStringList{"a.txt", "b.wav"} << QStringList{};
        QTest::newRow("read-only file") << QStringList{"setting.ini"} << QStringList{"setting.ini"};
        QTest::newRow("hidden file") << QStringList{".hidden", "shown"} << QStringList{};
        QTest::newRow("hidden read-only folder")
            << QStringList{".cache/x.bin", ".cache/deep/y.bin"} << QStringList{".cache/deep", ".cache"};
        QTest::newRow("locked folder") << QStringList{"Records/2024/a/Answer1.wav"} << QStringList{"Records/2024"};
        QTest::newRow("names with blanks and Cyrillic")
            << QStringList{"Пакет 1/Вариант 1.vrf", "a b/c d.wav"} << QStringList{"Пакет 1"};
    }
    void removesEverything()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, readOnly);
        QTemporaryDir tmp;
        const QString root = tmp.filePath("data dir");
        QVERIFY(QDir().mkpath(root));
        for (const QString &f : files)
            touch(root + "/" + f);
        for (const QString &r : readOnly) {
            const QString p = root + "/" + r;
            chmodPath(p, QFileInfo(p).isDir() ? 0555 : 0444);
        }
        QStringList logged;
        QVERIFY(MyRemoveDir(root, [&](const QString &n) { logged << n; }));
        QVERIFY(!QFileInfo::exists(root));
        QStringList names;
        for (const QString &f : files)
            names << QFileInfo(f).fileName();
        names.sort();
        logged.sort();
        QCOMPARE(logged, names); // one line per file, name without folder
    }

    void linksAreNotFollowed()
    {
        QTemporaryDir tmp;
        const QString outside = tmp.filePath("outside");
        touch(outside + "/keep.txt");
        touch(tmp.filePath("keep file.txt"));
        const QString root = tmp.filePath("data");
        touch(root + "/own.txt");
        QVERIFY(QFile::link(outside, root + "/link to folder"));
        QVERIFY(QFile::link(tmp.filePath("keep file.txt"), root + "/link to file"));
        QVERIFY(QFile::link(tmp.filePath("nowhere"), root + "/dangling"));
        chmodPath(outside, 0555);
        QStringList logged;
        MyRemoveDir(root, [&](const QString &n) { logged << n; });
        QVERIFY(!QFileInfo::exists(root));
        QVERIFY(QFile::exists(outside + "/keep.txt"));
        QVERIFY(QFile::exists(tmp.filePath("keep file.txt")));
        QCOMPARE(QFileInfo(outside).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
        logged.sort();
        QCOMPARE(logged, (QStringList{"dangling", "link to file", "link to folder", "own.txt"}));
        chmodPath(outside, 0755);
    }

    void missingOrOddArguments()
    {
        QTemporaryDir tmp;
        int calls = 0;
        auto count = [&](const QString &) { ++calls; };
        QVERIFY(MyRemoveDir(tmp.filePath("absent"), count));
        QVERIFY(MyRemoveDir(QString(), count));
        // A file in place of the folder is left alone.
        touch(tmp.filePath("plain"));
        QVERIFY(MyRemoveDir(tmp.filePath("plain"), count));
        QVERIFY(QFile::exists(tmp.filePath("plain")));
        // A trailing separator names the same folder.
        touch(tmp.filePath("d/f"));
        QVERIFY(MyRemoveDir(tmp.filePath("d") + "/", count));
        QVERIFY(!QFileInfo::exists(tmp.filePath("d")));
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
