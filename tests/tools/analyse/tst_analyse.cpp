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
using Samples = std::vector<qint16>;
Q_DECLARE_METATYPE(Samples)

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
        QVERIFY(r.out.contains(QStringLiteral("Речь: %1 (из них голос звучит %2)")
                                   .arg(MinSec(expected->spokenMs), MinSec(expected->voicedMs))));
        QVERIFY(r.out.contains(QStringLiteral("Почти не слышно: нет")));
    }

    // The printed figures of recordings that are easy to get wrong: no
    // speech, a steady loud tone, nothing at all.
    void answerText_data()
    {
        QTest::addColumn<Samples>("sound");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<double>("floorDbfs"); // as --json gives it
        QTest::newRow("silence of 26.998 s")
            << Signal().silence(26.998).s
            << QStringList{"Длина: 00:26", "Речь: не слышна", "Почти не слышно: да"}
            << QStringList{"Пауз", "пауза"} << -100.0;
        QTest::newRow("steady tone at -9 dBFS")
            << Signal().tone(10, -9).s
            << QStringList{"Речь: 00:10", "Уровень фона: -9,0 дБ", "фон выше -35 дБ",
                           "звуком считается всё, что громче -25 дБ", "Почти не слышно: нет"}
            << QStringList{"кадр"} << -9.0;
        QTest::newRow("room noise") << Signal().noise(5, -60).s
                                    << QStringList{"Речь: не слышна", "Уровень фона: -60,"}
                                    << QStringList{"Пауз", "фон выше"} << -60.0;
        QTest::newRow("header only") << Samples()
                                     << QStringList{"Длина: 00:00", "Речь: не слышна", "звука в файле нет"}
                                     << QStringList{"Пауз", "-100"} << -100.0;
    }
    void answerText()
    {
        QFETCH(Samples, sound);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QFETCH(double, floorDbfs);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        QVERIFY(writeWav(path, sound));
        Run r = analyse({QStringLiteral("answer"), path});
        QCOMPARE(r.code, 0);
        for (const QString &p : present)
            QVERIFY2(r.out.contains(p), qPrintable(p + QStringLiteral(" not in:\n") + r.out));
        for (const QString &a : absent)
            QVERIFY2(!r.out.contains(a), qPrintable(a + QStringLiteral(" in:\n") + r.out));
        r = analyse({QStringLiteral("answer"), path, QStringLiteral("--json")});
        QCOMPARE(r.code, 0);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QVERIFY2(std::abs(o.value("noiseFloorDbfs").toDouble() - floorDbfs) < 1.0, qPrintable(r.out));
        QVERIFY(o.value("longestPauseMs").toDouble() <= o.value("lengthMs").toDouble());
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
        QCOMPARE(lines.size(), 4); // headings, the bundle, the two lines of the legend
        QVERIFY(lines[1].startsWith(QStringLiteral("Иванов Иван")));
        QVERIFY(lines[1].contains(QStringLiteral("16.12.2026")));
        QVERIFY(lines[1].contains(QStringLiteral("00:00!")));
        QVERIFY(r.out.endsWith(BundleTableLegend()));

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
        QTest::newRow("no command") << QStringList{} << 2
                                    << "Использование:\n  vemlo-analyse answer ФАЙЛ.wav";
        QTest::newRow("unknown command") << QStringList{"listen"} << 2 << "неизвестная команда «listen»";
        QTest::newRow("answer without a file")
            << QStringList{"answer"} << 2 << "Использование: vemlo-analyse answer ФАЙЛ.wav [--json]";
        QTest::newRow("answer with two files")
            << QStringList{"answer", "a.wav", "b.wav"} << 2 << "можно указать только один файл";
        QTest::newRow("unknown option")
            << QStringList{"answer", "a.wav", "--csv"} << 2 << "неизвестный параметр «--csv»";
        QTest::newRow("bundles with two folders")
            << QStringList{"bundles", "a", "b"} << 2 << "Использование: vemlo-analyse bundles ПАПКА [--json]";
        QTest::newRow("missing file") << QStringList{"answer", "/no/such/file.wav"} << 1
                                      << "Не удалось открыть «/no/such/file.wav»: нет такого файла или папки";
        QTest::newRow("a folder for a file")
            << QStringList{"answer", "/tmp"} << 1 << "«/tmp»: это папка, а не файл";
        QTest::newRow("not a WAV file")
            << QStringList{"answer", QStringLiteral(VEMLO_TEST_SOURCE_DIR "/README.md")} << 1
            << "README.md» — не WAV-файл";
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
        // Russian throughout: no English word of the system or of Qt outside
        // the names quoted
        static const QRegularExpression quoted(QStringLiteral("«[^»]*»"));
        static const QRegularExpression english(
            QStringLiteral("\\b(cannot|such|file|unknown|usage|command)\\b"));
        QVERIFY2(!QString(r.err).remove(quoted).contains(english), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestAnalyseTool)
#include "tst_analyse.moc"
