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

// A 2022 authoring folder: advertisement and both photos, audio for
// questions 1, 2, 4 and 5 supplied; question 3 left to speech synthesis.
void makeFolder2022(const QString &dir)
{
    QDir().mkpath(dir);
    writeAll(dir + "/format.txt", "2022\n");
    writeAll(dir + "/task1.txt", "Read the text.\n");
    writeAll(dir + "/reading.txt", "Bees dance\nto show the way.\n");
    writeAll(dir + "/task2.txt", "Ask four direct questions.\n");
    writeAll(dir + "/points.txt", "1) place\n2) price\n 3) time \n4) Вопрос\n");
    writeAll(dir + "/task3.txt", "Answer the interview questions.\n");
    writeAll(dir + "/interview.txt", "How old are you?\nWhere do you live?\n-v Do you like sport?\n"
                                     "What is your hobby?\nWhy?\n");
    writeAll(dir + "/task4.txt", "Your project.\n");
    writeAll(dir + "/plan4.txt", "choice\nadvantages\ndrawbacks\nopinion\n");
    writeAll(dir + "/task2.jpg", testdata::jpeg(1));
    writeAll(dir + "/task4-1.jpg", testdata::jpeg(5));
    writeAll(dir + "/task4-2.jpg", testdata::jpeg(6));
    for (int i : {1, 2, 4, 5})
        writeAll(dir + QStringLiteral("/question%1.wav").arg(i), testdata::wav(100 * i));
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
    void packAndDump2022();
    void speakFillsTheGaps();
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

void TestVrftool::packAndDump2022()
{
    QTemporaryDir tmp;
    makeFolder2022(tmp.filePath("src"));
    const QString pack = tmp.filePath("3.vrfp");
    Run r = vrftool({"pack", tmp.filePath("src"), pack});
    QVERIFY2(r.code == 0, r.err.constData());

    r = vrftool({"dump", pack, "--audio", tmp.filePath("audio"), "--pictures", tmp.filePath("pics")});
    QVERIFY2(r.code == 0, r.err.constData());
    QJsonParseError pe;
    const QJsonObject o = QJsonDocument::fromJson(r.out, &pe).object();
    QCOMPARE(pe.error, QJsonParseError::NoError);
    QCOMPARE(o.value("Format").toString(), QString("2022"));
    QCOMPARE(o.value("ReadingText").toString(), QString("Bees dance to show the way."));
    QCOMPARE(strings(o.value("Task2Questions")), (QStringList{"1) place", "2) price", " 3) time ", "4) Вопрос", ""}));
    QCOMPARE(strings(o.value("Task3Items")), QStringList(5, QString()));
    QCOMPARE(strings(o.value("Task4Items")), (QStringList{"choice", "advantages", "drawbacks", "opinion", ""}));
    QCOMPARE(strings(o.value("InterviewQuestions")),
             (QStringList{"How old are you?", "Where do you live?", "-v Do you like sport?", "What is your hobby?", "Why?"}));
    QCOMPARE(o.value("InterviewAudio").toArray(), (QJsonArray{1, 2, 3, 4, 5}));
    QCOMPARE(o.value("Pictures").toArray(), (QJsonArray{1, 5, 6}));
    for (int i : {1, 2, 4, 5})
        QCOMPARE(readAll(tmp.filePath(QStringLiteral("audio/question%1.wav").arg(i))), testdata::wav(100 * i));
    QCOMPARE(readAll(tmp.filePath("pics/out5.jpg")), testdata::jpeg(5));

    // The question without a file was spoken (a line starting with "-v" is
    // text, not an option) into the form the station plays.
    const VariantContent c = LoadVariant(pack, tmp.filePath("scratch"));
    QCOMPARE(c.Format, ExamFormat::Y2022);
    const QByteArray spoken = c.InterviewAudio[2];
    QVERIFY2(InterviewAudioProblem(spoken).isEmpty(), qPrintable(InterviewAudioProblem(spoken)));
    QVERIFY(InterviewAudioMs(spoken) > 800);
    QCOMPARE(readAll(tmp.filePath("audio/question3.wav")), spoken);
    QVERIFY(!QFile::exists(tmp.filePath("src/question3.wav"))); // the folder is left as it was

    // A classic dump carries the new keys too, empty.
    makeFolder(tmp.filePath("classic"));
    QCOMPARE(vrftool({"pack", tmp.filePath("classic"), tmp.filePath("1.vrf")}).code, 0);
    r = vrftool({"dump", tmp.filePath("1.vrf")});
    const QJsonObject classic = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(classic.value("Format").toString(), QString("classic"));
    QCOMPARE(strings(classic.value("InterviewQuestions")), QStringList(5, QString()));
    QCOMPARE(classic.value("InterviewAudio").toArray(), QJsonArray());

    r = vrftool({"check", pack});
    QVERIFY2(r.code == 0, r.err.constData());
    QVERIFY(r.out.endsWith("3.vrfp: OK\n"));
}

// "speak" writes the missing question files only; packing the folder then
// speaks nothing and gives the same variant twice.
void TestVrftool::speakFillsTheGaps()
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src");
    makeFolder2022(src);
    Run r = vrftool({"speak", src});
    QVERIFY2(r.code == 0, r.err.constData());
    QCOMPARE(r.out, (src + "/question3.wav\n").toUtf8());
    QVERIFY(InterviewAudioProblem(readAll(src + "/question3.wav")).isEmpty());
    QCOMPARE(readAll(src + "/question1.wav"), testdata::wav(100));
    r = vrftool({"speak", src});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QByteArray());

    QCOMPARE(vrftool({"pack", src, tmp.filePath("a/4.vrf")}).code, 1); // no folder "a"
    QDir().mkpath(tmp.filePath("a"));
    QCOMPARE(vrftool({"pack", src, tmp.filePath("a/4.vrf")}).code, 0);
    QCOMPARE(vrftool({"pack", src, tmp.filePath("4.vrf")}).code, 0);
    QCOMPARE(readAll(tmp.filePath("a/4.vrf")), readAll(tmp.filePath("4.vrf")));
    QCOMPARE(ParseVariant(readAll(tmp.filePath("4.vrf"))).InterviewAudio[2], readAll(src + "/question3.wav"));

    makeFolder(tmp.filePath("classic"));
    r = vrftool({"speak", tmp.filePath("classic")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("not a 2022 variant folder"), r.err.constData());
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
    QTest::newRow("2022: classic file in the folder") << "2022+plan3" << QStringList{"pack", "@y", "@1.vrfp"}
                                                     << "plan3.txt belongs to the classic layout";
    QTest::newRow("2022: five key points") << "2022+five-points" << QStringList{"pack", "@y", "@1.vrfp"}
                                           << "exactly 4 lines";
    QTest::newRow("2022: four interview questions") << "2022+four-questions" << QStringList{"pack", "@y", "@1.vrfp"}
                                                    << "interview.txt must hold exactly 5 lines";
    QTest::newRow("2022: stereo question audio") << "2022+stereo" << QStringList{"pack", "@y", "@1.vrfp"}
                                                 << "question2.wav: not PCM 16-bit mono";
    QTest::newRow("2022: empty question to speak") << "2022+empty-question" << QStringList{"pack", "@y", "@1.vrfp"}
                                                   << "empty interview question";
    QTest::newRow("unknown folder format") << "2022+format-2023" << QStringList{"pack", "@y", "@1.vrfp"}
                                           << "must hold \"2022\" or \"classic\"";
    QTest::newRow("dump with an unknown option") << "" << QStringList{"dump", "@1.vrf", "--sound", "@x"} << "usage";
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
    else if (setup.startsWith("2022+")) {
        makeFolder2022(tmp.filePath("y"));
        const QString y = tmp.filePath("y/");
        if (setup == "2022+plan3")
            writeAll(y + "plan3.txt", "a\nb\nc\nd\ne\n");
        else if (setup == "2022+five-points")
            writeAll(y + "points.txt", "a\nb\nc\nd\ne\n");
        else if (setup == "2022+four-questions")
            writeAll(y + "interview.txt", "a?\nb?\nc?\nd?\n");
        else if (setup == "2022+stereo")
            writeAll(y + "question2.wav", testdata::wav(100, 2));
        else if (setup == "2022+empty-question")
            writeAll(y + "interview.txt", "a?\nb?\n\nd?\ne?\n");
        else if (setup == "2022+format-2023")
            writeAll(y + "format.txt", "2023\n");
    } else if (setup == "wrong-entry") {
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
    for (int k = 1; k <= 5; ++k)
        QTest::addRow("pack 2 variant %d (2022)", k) << QStringLiteral("Variants/EGE/Pack2/%1.vrfp").arg(k)
                                                     << QStringLiteral("src/y%1").arg(k);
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

    const auto lines = [&](const char *name) {
        return QString::fromUtf8(readAll(root + source + "/" + name)).split('\n', Qt::SkipEmptyParts);
    };
    const bool y2022 = source.startsWith("src/y");
    QCOMPARE(c.Format, y2022 ? ExamFormat::Y2022 : ExamFormat::Classic);
    QStringList questions = lines(y2022 ? "points.txt" : "questions.txt");
    if (y2022)
        questions.append(QString()); // four key points
    QCOMPARE(QStringList(c.Task2Questions.begin(), c.Task2Questions.end()), questions);
    QVERIFY(c.ReadingText.size() > 400);
    QVERIFY(!c.ReadingText.contains('\n'));
    const char *files[] = {"task2.jpg", "task3-1.jpg", "task3-2.jpg", "task3-3.jpg", "task4-1.jpg", "task4-2.jpg"};
    for (int k = 1; k <= kVariantPictureCount; ++k) {
        if (y2022 && k >= 2 && k <= 4) {
            QVERIFY(!c.hasPicture(k));
            continue;
        }
        QCOMPARE(c.pictureData(k), readAll(root + source + "/" + files[k - 1]));
        QVERIFY(!c.picture(k).isNull());
    }
    if (y2022) {
        QCOMPARE(QStringList(c.InterviewQuestions.begin(), c.InterviewQuestions.end()), lines("interview.txt"));
        for (int i = 0; i < 5; ++i) {
            const QByteArray &wav = c.InterviewAudio[size_t(i)];
            QCOMPARE(wav, readAll(root + source + QStringLiteral("/question%1.wav").arg(i + 1)));
            // Spoken, not silent or cut: a second or more of sound.
            QVERIFY(InterviewAudioMs(wav) > 1000);
        }
        QCOMPARE(lines("plan4.txt").size(), 4);
        QCOMPARE(c.Task4Items[3], lines("plan4.txt")[3]);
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
    QCOMPARE(IniReadString(list, "list", "VemloEGEVarPack2", ""), QString("Pack2"));
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(IniReadString(list, "VemloEGEVarPack2", QStringLiteral("Вариант %1 Пакет 2").arg(k), ""),
                 QStringLiteral("Variants\\EGE\\Pack2\\%1.vrfp").arg(k));
}

QTEST_GUILESS_MAIN(TestVrftool)
#include "tst_vrftool.moc"
