// The separator rules every folder and stored path goes through.
#include "PathRules.h"

#include <QtTest>

namespace {
void row(const char *name, const QString &dir, const QString &with, const QString &without)
{
    QTest::newRow(name) << dir << with << without;
}
void row(const char *name, const QString &stored, const QString &path)
{
    QTest::newRow(name) << stored << path;
}
} // namespace

class TestPathRules : public QObject {
    Q_OBJECT
private slots:
    void trailingSlash_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("without");
        row("empty", "", "", "");
        row("root", "/", "/", "/");
        row("root twice", "//", "//", "/");
        row("plain folder", "/srv/p", "/srv/p/", "/srv/p");
        row("with slash", "/srv/p/", "/srv/p/", "/srv/p");
        row("run of slashes", "/srv/p///", "/srv/p///", "/srv/p");
        row("relative", "data", "data/", "data");
        row("slash inside stays", "a//b", "a//b/", "a//b");
        row("backslash is no separator here", "C:\\data\\", "C:\\data\\/", "C:\\data\\");
        row("blanks and Cyrillic", "/home/уч 1/ ", "/home/уч 1/ /", "/home/уч 1/ ");
    }
    void trailingSlash()
    {
        QFETCH(QString, dir);
        QFETCH(QString, with);
        QFETCH(QString, without);
        QCOMPARE(WithTrailingSlash(dir), with);
        QCOMPARE(WithoutTrailingSlash(dir), without);
        // each is its own fixed point
        QCOMPARE(WithTrailingSlash(with), with);
        QCOMPARE(WithoutTrailingSlash(without), without);
    }

    void forwardSlashes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("path");
        row("empty", "", "");
        row("pack file", "Variants\\EGE\\Pack3\\1.vrfp", "Variants/EGE/Pack3/1.vrfp");
        row("already with slashes", "Variants/EGE/Pack3/1.vrfp", "Variants/EGE/Pack3/1.vrfp");
        row("mixed", "Sound\\sub/Task1.wav", "Sound/sub/Task1.wav");
        row("folder with trailing backslash", "D:\\Content\\", "D:/Content/");
        row("doubled backslash", "a\\\\b", "a//b");
        row("Cyrillic name", "Variants\\Пакет 1\\Вариант.vrfp", "Variants/Пакет 1/Вариант.vrfp");
    }
    void forwardSlashes()
    {
        QFETCH(QString, stored);
        QFETCH(QString, path);
        QCOMPARE(WithForwardSlashes(stored), path);
    }
};

QTEST_GUILESS_MAIN(TestPathRules)
#include "tst_pathrules.moc"
