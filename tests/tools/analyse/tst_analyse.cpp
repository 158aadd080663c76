// vemlo-analyse from the command line: the figures of a file, the teacher's
// table, exit statuses, and a README that documents every JSON key printed.
#include "AnalysisTestUtil.h"
#include "AttemptSummary.h"
#include "ReadmeKeys.h"
#include "TeacherBundle.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace analysistest;

namespace {
struct Run
{
    int code = -1;
    QString out, err;
};

Run analyse(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(ANALYSE_PATH), args);
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
} // namespace

class TestAnalyseTool : public QObject
{
    Q_OBJECT
private slots:
    void answer()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Answer1.wav"));
        writeWav(path, Signal().speech(4, -22, -65).noise(4, -65).speech(4, -22, -65).s);
        const auto expected = speech::AnalyseWavFile(path);
        QVERIFY(expected);

        Run r = analyse({QStringLiteral("answer"), path, QStringLiteral("--json")});
        QCOMPARE(r.code, 0);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o.value("file").toString(), path);
        QCOMPARE(o.value("pausesOver3s").toInt(), 1);
        QCOMPARE(o.value("spokenMs").toDouble(), double(expected->spokenMs));
        QCOMPARE(o.value("silent").toBool(), false);
        const QStringList printed = o.keys();
        QCOMPARE(QSet<QString>(printed.begin(), printed.end()), documentedKeys("answer"));

        r = analyse({QStringLiteral("answer"), path});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("Пауз дольше 3 с: 1")));
        QVERIFY(r.out.contains(QStringLiteral("Речь: %1").arg(MinSec(expected->spokenMs))));
        QVERIFY(r.out.contains(QStringLiteral("Почти не слышно: нет")));
    }

    void bundles()
    {
        QTemporaryDir root, out;
        const QString folder = root.filePath(QStringLiteral("Records/16_12_2026/11А/Иванов Иван"));
        QDir().mkpath(folder);
        writeWav(folder + QStringLiteral("/Answer1.wav"), Signal().speech(5, -22, -65).s);
        writeWav(folder + QStringLiteral("/Answer2.wav"), Signal().silence(3).s);
        QVERIFY(SaveTeacherBundle(folder, out.filePath(QStringLiteral("a.zip"))));

        Run r = analyse({QStringLiteral("bundles"), out.path()});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].startsWith(QStringLiteral("Иванов Иван")));
        QVERIFY(lines[1].contains(QStringLiteral("16.12.2026")));
        QVERIFY(lines[1].contains(QStringLiteral("00:00!")));

        r = analyse({QStringLiteral("bundles"), out.path(), QStringLiteral("--json")});
        QCOMPARE(r.code, 0);
        const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(list.size(), 1);
        const QJsonObject o = list[0].toObject();
        QCOMPARE(o.value("class").toString(), QStringLiteral("11А"));
        QCOMPARE(o.value("spokenMs").toArray().size(), 4);
        QVERIFY(o.value("spokenMs").toArray()[3].isNull());
        QSet<QString> documented = documentedKeys("bundles");
        documented.remove(QStringLiteral("error"));
        const QStringList printed = o.keys();
        QCOMPARE(QSet<QString>(printed.begin(), printed.end()), documented);

        QTemporaryDir empty;
        r = analyse({QStringLiteral("bundles"), empty.path()});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("нет архивов")));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << 2 << "usage:";
        QTest::newRow("unknown command") << QStringList{"listen"} << 2 << "unknown command listen";
        QTest::newRow("answer without a file") << QStringList{"answer"} << 2 << "usage: vemlo-analyse answer";
        QTest::newRow("answer with two files") << QStringList{"answer", "a.wav", "b.wav"} << 2 << "usage:";
        QTest::newRow("unknown option") << QStringList{"answer", "a.wav", "--csv"} << 2 << "usage:";
        QTest::newRow("missing file") << QStringList{"answer", "/no/such/file.wav"} << 1 << "cannot open";
        QTest::newRow("missing folder") << QStringList{"bundles", "/no/such/folder"} << 1 << "не найдена";
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Run r = analyse(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAnalyseTool)
#include "tst_analyse.moc"
