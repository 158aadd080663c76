// `vemlo-analyse reading` from the command line: exit codes, messages, JSON
// (every key documented), and a folder of teacher's bundles.
#include "AnalysisTestUtil.h"
#include "ReadmeKeys.h"
#include "SphinxAligner.h"
#include "TeacherBundle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int code = -1;
    QByteArray out, err;
};

Run analyse(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEMLO_ANALYSE_EXE), args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QSet<QString> keysOf(const QJsonObject &o)
{
    const QStringList k = o.keys();
    return QSet<QString>(k.begin(), k.end());
}

} // namespace

class TestAnalyseReading : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void badInput_data();
    void badInput();
    void jsonReport();
    void bundlesFolder();
    void noModel();

private:
    QTemporaryDir m_dir;
    QString m_text, m_wav;
};

void TestAnalyseReading::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_text = m_dir.filePath(QStringLiteral("text.txt"));
    QFile t(m_text);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write("\xEF\xBB\xBFHoney is the only food\r\nthat never goes bad.\n");
    t.close();
    m_wav = m_dir.filePath(QStringLiteral("answer.wav"));
    QVERIFY(analysistest::writeWav(m_wav, QByteArray(44100 * 2 * 2, '\0'))); // 2 s of silence
}

void TestAnalyseReading::badInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString usage =
        QStringLiteral("Использование: vemlo-analyse reading --text ТЕКСТ.txt ФАЙЛ.wav|ПАПКА [--json]");
    QTest::newRow("no arguments") << QStringList{} << 2 << "Использование:";
    QTest::newRow("no text") << QStringList{"reading", "x.wav"} << 2 << usage;
    QTest::newRow("--text without a file") << QStringList{"reading", "x.wav", "--text"} << 2
                                           << "после --text нужно имя файла с текстом\n" + usage;
    QTest::newRow("unknown option") << QStringList{"reading", "--fast"} << 2
                                    << "неизвестный параметр «--fast»";
    QTest::newRow("two recordings") << QStringList{"reading", "--text", "t.txt", "a.wav", "b.wav"} << 2
                                    << "можно проверить только одну запись за раз";
    QTest::newRow("missing text file")
        << QStringList{"reading", "--text", "/nonexistent/t.txt", "a.wav"} << 1
        << "Не удалось открыть «/nonexistent/t.txt»: нет такого файла или папки";
}

void TestAnalyseReading::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const Run r = analyse(args);
    QCOMPARE(r.code, code);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

void TestAnalyseReading::jsonReport()
{
    if (!vemlo::reading::findSphinxModel().isValid())
        QSKIP("no speech model installed");
    // A missing recording: a clear message naming it, status 1.
    const QString missing = m_dir.filePath(QStringLiteral("missing.wav"));
    const Run bad = analyse({QStringLiteral("reading"), QStringLiteral("--text"), m_text, missing});
    QCOMPARE(bad.code, 1);
    QVERIFY2(QString::fromUtf8(bad.err).contains(
                 QStringLiteral("Не удалось открыть «%1»: нет такого файла или папки").arg(missing)),
             bad.err.constData());

    const Run r = analyse({QStringLiteral("reading"), QStringLiteral("--text"), m_text, m_wav, QStringLiteral("--json")});
    QCOMPARE(r.code, 0);
    QJsonParseError pe;
    const QJsonObject o = QJsonDocument::fromJson(r.out, &pe).object();
    QCOMPARE(pe.error, QJsonParseError::NoError);
    QCOMPARE(o.value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(o.value("wordCount").toInt(), 9); // line break and byte order mark handled
    QCOMPARE(o.value("heardCount").toInt(), 0);
    QCOMPARE(o.value("recordingSeconds").toDouble(), 2.0);
    QCOMPARE(o.value("speechHeard"), QJsonValue(false));
    QVERIFY(o.value("wordsPerMinute").isNull());
    QCOMPARE(o.value("paceBand").toArray(), (QJsonArray{100.0, 160.0}));
    QCOMPARE(o.value("words").toArray().first().toObject().value("word").toString(), QStringLiteral("Honey"));
    QSet<QString> documented = documentedKeys(QStringLiteral("reading"));
    documented.remove(QStringLiteral("message")); // only when the status is not ok
    QCOMPARE(keysOf(o), documented);

    const Run plain = analyse({QStringLiteral("reading"), QStringLiteral("--text"), m_text, m_wav});
    QCOMPARE(plain.code, 0);
    QVERIFY2(QString::fromUtf8(plain.out).contains(QStringLiteral("Чтение вслух: речь не слышна\n")),
             plain.out.constData());
    QVERIFY(!QString::fromUtf8(plain.out).contains(QStringLiteral("Пауз")));
    QVERIFY(QString::fromUtf8(plain.out).contains(QStringLiteral("НЕ УСЛЫШАНО")));
}

// A folder of bundles: answer 1 of each checked against the text, a row
// with the reason for a file that is not a bundle.
void TestAnalyseReading::bundlesFolder()
{
    if (!vemlo::reading::findSphinxModel().isValid())
        QSKIP("no speech model installed");
    QTemporaryDir root, out;
    const QString folder = root.filePath(QStringLiteral("Records/16_12_2026/11А/Иванов Иван"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_wav, folder + QStringLiteral("/Answer1.wav")));
    QString error;
    QVERIFY2(SaveTeacherBundle(folder, out.filePath(QStringLiteral("a.zip")), &error), qPrintable(error));
    // a second attempt whose answer 1 is a tone: sound, but not the text
    const QString toned = root.filePath(QStringLiteral("Records/16_12_2026/11А/Петрова Анна"));
    QVERIFY(QDir().mkpath(toned));
    QVERIFY(analysistest::writeWav(toned + QStringLiteral("/Answer1.wav"),
                                   analysistest::Signal().tone(2, -20).s));
    QVERIFY2(SaveTeacherBundle(toned, out.filePath(QStringLiteral("a2.zip")), &error), qPrintable(error));
    QFile junk(out.filePath(QStringLiteral("b.zip")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip");
    junk.close();

    const Run r = analyse({QStringLiteral("reading"), QStringLiteral("--text"), m_text, out.path(), QStringLiteral("--json")});
    QCOMPARE(r.code, 0);
    const QJsonArray list = QJsonDocument::fromJson(r.out).array();
    QCOMPARE(list.size(), 3);
    const QJsonObject a = list[0].toObject();
    QCOMPARE(a.value("file").toString(), QStringLiteral("a.zip"));
    QCOMPARE(a.value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(a.value("wordCount").toInt(), 9);
    QCOMPARE(a.value("recordingSeconds").toDouble(), 2.0);
    QCOMPARE(a.value("speechHeard"), QJsonValue(false));
    QCOMPARE(list[1].toObject().value("speechHeard"), QJsonValue(true));
    QCOMPARE(list[1].toObject().value("heardCount").toInt(), 0);
    const QJsonObject b = list[2].toObject();
    QCOMPARE(b.value("file").toString(), QStringLiteral("b.zip"));
    QVERIFY(b.value("error").toString().contains(QStringLiteral("не ZIP-архив")));

    const Run table = analyse({QStringLiteral("reading"), QStringLiteral("--text"), m_text, out.path()});
    QCOMPARE(table.code, 0);
    const QStringList lines = QString::fromUtf8(table.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith(QStringLiteral("Услышано")));
    QVERIFY2(lines[1].startsWith(QStringLiteral("не слышно ")) && lines[1].endsWith(QStringLiteral("a.zip")),
             qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(QStringLiteral("не распознано "))
                 && lines[2].endsWith(QStringLiteral("a2.zip")),
             qPrintable(lines[2]));
    QVERIFY(lines[3].endsWith(QStringLiteral("b.zip")));
}

void TestAnalyseReading::noModel()
{
    QTemporaryDir empty;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEMLO_SPHINX_MODELDIR"), empty.path());
    const Run r = analyse({QStringLiteral("reading"), QStringLiteral("--text"), m_text, m_wav, QStringLiteral("--json")}, env);
    QCOMPARE(r.code, 3);
    QCOMPARE(QJsonDocument::fromJson(r.out).object().value("status").toString(), QStringLiteral("unavailable"));
    QVERIFY(r.err.contains("pocketsphinx-en-us"));
    const Run plain = analyse({QStringLiteral("reading"), QStringLiteral("--text"), m_text, m_wav}, env);
    QCOMPARE(plain.code, 3);
    QVERIFY(plain.err.contains("pocketsphinx-en-us"));
}

QTEST_GUILESS_MAIN(TestAnalyseReading)
#include "tst_analyse_reading.moc"
