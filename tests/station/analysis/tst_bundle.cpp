// The attempt summary in the records folder and the teacher's bundle: what
// the bundle holds is what the summary says, the records folder is left as
// it was, failures leave no half-written file, and the listing of a folder
// of bundles.
#include "AnalysisTestUtil.h"
#include "AttemptFeedback.h"
#include "AttemptSummary.h"
#include "TeacherBundle.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using namespace analysistest;

namespace {

// Name, size and contents of every file below a folder.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path),
                         f.readAll() + QFileInfo(path).lastModified().toString(Qt::ISODateWithMs).toUtf8());
    }
    return files;
}

QMap<QString, QByteArray> unzip(const QString &zipPath)
{
    QMap<QString, QByteArray> entries;
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        QByteArray bytes(qsizetype(st.size), '\0');
        zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (zf) {
            zip_fread(zf, bytes.data(), st.size);
            zip_fclose(zf);
        }
        entries.insert(QString::fromUtf8(st.name), bytes);
    }
    zip_discard(za);
    return entries;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A student folder in a records tree with four answers: spoken, silent,
// spoken with a long pause, clipped.
QString makeAttempt(const QString &root, const QString &date, const QString &cls, const QString &student)
{
    const QString folder = root + QStringLiteral("/Records/%1/%2/%3").arg(date, cls, student);
    QDir().mkpath(folder);
    writeWav(folder + QStringLiteral("/Answer1.wav"), Signal().noise(1, -65).speech(6, -22, -65).s);
    writeWav(folder + QStringLiteral("/Answer2.wav"), Signal().silence(5).s);
    writeWav(folder + QStringLiteral("/Answer3.wav"),
             Signal().speech(3, -22, -65).noise(4, -65).speech(3, -22, -65).s);
    writeWav(folder + QStringLiteral("/Answer4.wav"), Signal().tone(4, 3).s);
    return folder;
}

} // namespace

class TestBundle : public QObject
{
    Q_OBJECT
private slots:
    void summaryFromFolderAndBack()
    {
        QTemporaryDir root;
        const QString folder = makeAttempt(root.path(), QStringLiteral("16_12_2026"), QStringLiteral("11А"),
                                           QStringLiteral("Иванов Иван"));
        AttemptSummary s = SummaryForFolder(folder);
        QCOMPARE(s.surname, QStringLiteral("Иванов"));
        QCOMPARE(s.firstName, QStringLiteral("Иван"));
        QCOMPARE(s.className, QStringLiteral("11А"));
        QCOMPARE(s.date, QDate(2026, 12, 16));
        QCOMPARE(s.answers.size(), kAnswerCount);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/summary.json"))); // nothing written

        const auto &a = s.answers;
        QVERIFY(a[0].recorded && !a[0].figures.silent && a[0].figures.longPauses == 0);
        QVERIFY(a[1].recorded && a[1].figures.silent);
        QCOMPARE(a[2].figures.longPauses, 1);
        QVERIFY(a[3].figures.clipped);
        QCOMPARE(AnswerWarning(1, a[0].figures), QString());
        QCOMPARE(AnswerWarning(2, a[1].figures),
                 QStringLiteral("Ответ 2 почти не слышен: проверьте микрофон и громкость записи"));
        QVERIFY(AnswerWarning(4, a[3].figures).startsWith(QStringLiteral("Ответ 4 записан с перегрузкой")));

        s.variantName = QStringLiteral("Вариант 1 Пакет 2");
        s.variantFormat = QStringLiteral("EGE");
        s.stationVersion = StationVersion();
        s.answers[2].endedEarly = true;
        s.answers[2].timeLeftMs = 20500;
        s.sections << SummarySection{QStringLiteral("extra"), QJsonObject{{QStringLiteral("x"), 1}},
                                     QStringLiteral("Дополнительно"), {QStringLiteral("строка")}};
        QString error;
        QVERIFY2(WriteAttemptSummary(folder, s, &error), qPrintable(error));
        // Only the two summary files were added, no temporary leftovers.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"Answer1.wav", "Answer2.wav", "Answer3.wav", "Answer4.wav", "summary.json",
                              "summary.txt"}));

        const auto back = ReadAttemptSummary(folder, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(SummaryToJson(*back), SummaryToJson(s));
        QCOMPARE(back->sections.size(), 1);
        QCOMPARE(back->sections[0].json.value(QStringLiteral("x")).toInt(), 1);

        const QString text = QString::fromUtf8(readAll(folder + QStringLiteral("/summary.txt")));
        QVERIFY(text.contains(QStringLiteral("Ученик: Иванов Иван")));
        QVERIFY(text.contains(QStringLiteral("Вариант: Вариант 1 Пакет 2 (EGE)")));
        QVERIFY(text.contains(QStringLiteral("Ответ 3: длина 00:10")));
        QVERIFY(text.contains(QStringLiteral("закончен досрочно, оставалось 00:20")));
        QVERIFY(text.contains(QStringLiteral("Ответ 2 почти не слышен")));
        QVERIFY(text.contains(QStringLiteral("Дополнительно\r\nстрока")));
        // an answer without speech has no pauses between words to tell of
        QVERIFY2(text.contains(
                     QStringLiteral("Ответ 2: длина 00:05, речь не слышна\r\n  Ответ 2 почти не слышен")),
                 qPrintable(text));
        QCOMPARE(CompactFigures(s.answers[1]), QStringLiteral("речь не слышна"));
        QCOMPARE(SpokenFigures(s.answers[1]), QStringLiteral("Ответ 2: длина 5 секунд, речь не слышна"));

        QVERIFY(CompactFigures(s.answers[2]).contains(QStringLiteral("пауз > 3 с: 1, самая долгая 00:0")));
        QVERIFY(CompactFigures(s.answers[2]).endsWith(QStringLiteral("осталось 00:20")));
        QVERIFY(SpokenFigures(s.answers[2]).contains(QStringLiteral("оставалось 20 секунд")));
        QVERIFY(SpokenFigures(s.answers[0]).contains(QStringLiteral("длина 7 секунд")));
    }

    // summary.txt names the exam format in words.
    void variantLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("line");
        QTest::newRow("up to 2021") << "Вариант 1 Пакет 2"
                                    << "classic"
                                    << "Вариант: Вариант 1 Пакет 2 (ЕГЭ до 2022 года)";
        QTest::newRow("from 2022") << "Вариант 3"
                                   << "2022"
                                   << "Вариант: Вариант 3 (ЕГЭ с 2022 года)";
        QTest::newRow("format unknown") << "Вариант 3"
                                        << ""
                                        << "Вариант: Вариант 3";
        QTest::newRow("nothing known") << ""
                                       << ""
                                       << "Вариант: не указан";
    }
    void variantLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QString, line);
        AttemptSummary s;
        s.variantName = name;
        s.variantFormat = format;
        const QStringList lines = SummaryToText(s).split(QStringLiteral("\r\n"));
        QVERIFY2(lines.contains(line), qPrintable(lines.join('|')));
        // summary.json keeps the machine value
        QCOMPARE(SummaryToJson(s)
                     .value(QStringLiteral("variant"))
                     .toObject()
                     .value(QStringLiteral("format"))
                     .toString(),
                 format);
    }

    // An attempt as the station runs it: live figures give the warnings, the
    // finish writes the summary with the time left of an answer ended early,
    // a later analysis adds its section, and the bundle carries all of it.
    void finishedAttempt()
    {
        QTemporaryDir root, out;
        const QString folder = makeAttempt(root.path(), QStringLiteral("16_12_2026"), QStringLiteral("11А"),
                                           QStringLiteral("Иванов Иван"));
        AttemptFeedback fb;
        fb.begin(folder, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("11А"),
                 QDate(2026, 12, 16), QStringLiteral("Вариант 1 Пакет 2"), QStringLiteral("classic"));
        auto live = [](const std::vector<qint16> &sound) {
            speech::SpeechTracker t(Rate);
            const auto before = Signal().noise(3, -65).s;
            t.feedNoise(before.data(), qsizetype(before.size()));
            t.feed(sound.data(), qsizetype(sound.size()));
            return t.figures();
        };
        fb.answerEnded(1, live(Signal().speech(6, -22, -65).s), 0);
        QCOMPARE(fb.warning(1), QString());
        fb.answerEnded(2, live(Signal().noise(6, -65).s), 0);
        QCOMPARE(fb.warning(2), QStringLiteral("Ответ 2 почти не слышен: проверьте микрофон и громкость записи"));
        fb.answerEnded(3, std::nullopt, 41000); // not measured, ended early
        QCOMPARE(fb.warning(3), QString());
        fb.answerEnded(4, live(Signal().tone(4, 3).s), 0);
        QVERIFY(fb.warning(4).contains(QStringLiteral("перегрузкой")));

        QString error;
        const AttemptSummary s = fb.finish(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(s.answers.size(), 4);
        QVERIFY(!s.answers[0].endedEarly);
        QVERIFY(s.answers[2].endedEarly);
        QCOMPARE(s.answers[2].timeLeftMs, 41000);
        QCOMPARE(s.stationVersion, StationVersion());
        const auto stored = ReadAttemptSummary(folder);
        QVERIFY(stored);
        QCOMPARE(SummaryToJson(*stored), SummaryToJson(s));

        const SummarySection reading{QStringLiteral("reading"), QJsonObject{{QStringLiteral("heardShare"), 0.9}},
                                     QStringLiteral("Чтение вслух"), {QStringLiteral("Услышано 90 % слов")}};
        QVERIFY(fb.addSection(reading, &error));
        QVERIFY(fb.addSection(reading, &error)); // replaced, not doubled
        const QString zipPath = out.filePath(DefaultBundleName(s));
        QVERIFY2(SaveTeacherBundle(folder, zipPath, &error), qPrintable(error));
        const auto entries = unzip(zipPath);
        const QJsonObject json = QJsonDocument::fromJson(entries.value("summary.json")).object();
        QCOMPARE(json.value("reading").toObject().value("heardShare").toDouble(), 0.9);
        QCOMPARE(json.value("answers").toArray()[2].toObject().value("timeLeftMs").toDouble(), 41000.0);
        const QString text = QString::fromUtf8(entries.value("summary.txt"));
        QCOMPARE(text.count(QStringLiteral("Чтение вслух")), 1);
        QVERIFY(text.contains(QStringLiteral("Услышано 90 % слов")));
    }

    // A later analysis that ends before the summary is first written (the
    // answers' figures are still coming) is kept for the finish, and one
    // that ends after it is added to both files with the others kept.
    void sectionsBeforeAndAfterFinish()
    {
        QTemporaryDir root;
        const QString folder = makeAttempt(root.path(), QStringLiteral("16_12_2026"), QStringLiteral("11А"),
                                           QStringLiteral("Иванов Иван"));
        AttemptFeedback fb;
        QString error;
        const SummarySection early{QStringLiteral("reading"), QJsonObject{{QStringLiteral("heardShare"), 0.5}},
                                   QStringLiteral("Чтение вслух"), {QStringLiteral("Услышано 50 % слов")}};
        QVERIFY(!fb.addSection(early, &error)); // no attempt yet
        error.clear();
        fb.begin(folder, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("11А"),
                 QDate(2026, 12, 16), QStringLiteral("Вариант 1"), QStringLiteral("classic"));
        QVERIFY(fb.addSection(early, &error));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/summary.json")));
        fb.finish(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(ReadAttemptSummary(folder)->sections.size(), 1);
        QVERIFY(QString::fromUtf8(readAll(folder + QStringLiteral("/summary.txt"))).contains(QStringLiteral("Услышано 50 % слов")));

        const SummarySection later{QStringLiteral("other"), QJsonObject{{QStringLiteral("n"), 1}},
                                   QStringLiteral("Другое"), {QStringLiteral("строка")}};
        QVERIFY(fb.addSection(later, &error));
        const auto stored = ReadAttemptSummary(folder);
        QCOMPARE(stored->sections.size(), 2);
        QCOMPARE(stored->answers.size(), 4);
        const QString text = QString::fromUtf8(readAll(folder + QStringLiteral("/summary.txt")));
        QVERIFY(text.contains(QStringLiteral("Услышано 50 % слов")));
        QVERIFY(text.contains(QStringLiteral("строка")));
        QVERIFY(text.contains(QStringLiteral("Ответ 4:")));
    }

    // The bundle unzips to the answers and the summary, and the figures of
    // its recordings are the ones its summary gives.
    void bundleHoldsWhatSummarySays()
    {
        QTemporaryDir root, out;
        const QString folder = makeAttempt(root.path(), QStringLiteral("05_03_2024"), QStringLiteral("9Б"),
                                           QStringLiteral("Петрова Анна"));
        AttemptSummary s = SummaryForFolder(folder);
        s.variantName = QStringLiteral("Вариант 0");
        s.variantFormat = QStringLiteral("EGE");
        QVERIFY(WriteAttemptSummary(folder, s));
        const auto before = snapshot(root.path());

        const QString name = DefaultBundleName(s);
        QCOMPARE(name, QStringLiteral("05.03.2024 9Б Петрова Анна.zip"));
        const QString zipPath = QDir(out.path()).filePath(name);
        QString error;
        QVERIFY2(SaveTeacherBundle(folder, zipPath, &error), qPrintable(error));
        QCOMPARE(snapshot(root.path()), before);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});

        const auto entries = unzip(zipPath);
        QCOMPARE(entries.keys(), (QStringList{"Answer1.wav", "Answer2.wav", "Answer3.wav", "Answer4.wav",
                                              "summary.json", "summary.txt"}));
        QCOMPARE(entries.value("summary.json"), readAll(folder + "/summary.json"));
        QCOMPARE(entries.value("summary.txt"), readAll(folder + "/summary.txt"));
        const auto summary = SummaryFromJson(entries.value("summary.json"));
        QVERIFY(summary);
        QCOMPARE(summary->studentName(), QStringLiteral("Петрова Анна"));
        QTemporaryDir unpacked;
        for (const AnswerSummary &a : summary->answers) {
            const QString path = QDir(unpacked.path()).filePath(a.file);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(entries.value(a.file));
            f.close();
            QCOMPARE(entries.value(a.file), readAll(QDir(folder).filePath(a.file)));
            const auto fig = speech::AnalyseWavFile(path);
            QVERIFY(fig);
            QCOMPARE(FiguresToJson(*fig), FiguresToJson(a.figures));
        }

        // Saving again replaces the older bundle.
        QVERIFY2(SaveTeacherBundle(folder, zipPath, &error), qPrintable(error));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // A folder without a summary (an attempt from before summaries, or one
    // cut short) still gives a bundle with one; the folder gets none.
    void bundleOfFolderWithoutSummary()
    {
        QTemporaryDir root, out;
        const QString folder = makeAttempt(root.path(), QStringLiteral("01_09_2025"), QStringLiteral("10"),
                                           QStringLiteral("Сидоров Пётр (2)"));
        QFile::remove(folder + QStringLiteral("/Answer4.wav"));
        const auto before = snapshot(root.path());
        const QString zipPath = out.filePath(QStringLiteral("b.zip"));
        QString error;
        QVERIFY2(SaveTeacherBundle(folder, zipPath, &error), qPrintable(error));
        QCOMPARE(snapshot(root.path()), before);
        const auto entries = unzip(zipPath);
        QVERIFY(!entries.contains("Answer4.wav"));
        const auto s = SummaryFromJson(entries.value("summary.json"));
        QVERIFY(s);
        QCOMPARE(s->className, QStringLiteral("10"));
        QCOMPARE(s->studentName(), QStringLiteral("Сидоров Пётр"));
        QCOMPARE(s->date, QDate(2025, 9, 1));
        QCOMPARE(s->answers.size(), 4);
        QVERIFY(!s->answers[3].recorded);
        QVERIFY(QString::fromUtf8(entries.value("summary.txt")).contains(QStringLiteral("Ответ 4: нет записи")));
    }

    void bundleFailures_data()
    {
        QTest::addColumn<QString>("target"); // relative to the output folder
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder") << "no/such/folder/a.zip" << true << "не найдена";
        QTest::newRow("a folder as the name") << "sub" << true << "это папка";
        QTest::newRow("no answers") << "a.zip" << false << "нет записей ответов";
    }
    void bundleFailures()
    {
        QFETCH(QString, target);
        QFETCH(bool, answers);
        QFETCH(QString, message);
        QTemporaryDir root, out;
        QDir(out.path()).mkpath(QStringLiteral("sub"));
        QString folder = makeAttempt(root.path(), QStringLiteral("01_09_2025"), QStringLiteral("10"),
                                     QStringLiteral("А Б"));
        if (!answers) {
            folder = root.filePath(QStringLiteral("empty"));
            QDir().mkpath(folder);
        }
        const auto before = snapshot(out.path());
        QString error;
        QVERIFY(!SaveTeacherBundle(folder, QDir(out.path()).filePath(target), &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(snapshot(out.path()), before);
    }

    // On a disk that is too small the message says so, and an older bundle
    // of the same name stays as it was.
    void fullDisk()
    {
        QTemporaryDir root, mnt;
        if (QProcess::execute(QStringLiteral("mount"),
                              {"-t", "tmpfs", "-o", "size=256k", "tmpfs", mnt.path()}) != 0)
            QSKIP("cannot mount a small file system here");
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mnt.path()}); });
        const QString folder = makeAttempt(root.path(), QStringLiteral("01_09_2025"), QStringLiteral("10"),
                                           QStringLiteral("А Б"));
        const QString zipPath = mnt.filePath(QStringLiteral("a.zip"));
        {
            QFile old(zipPath);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("older bundle");
        }
        QString error;
        QVERIFY(!SaveTeacherBundle(folder, zipPath, &error));
        QVERIFY2(error.contains(QStringLiteral("Недостаточно места на диске")), qPrintable(error));
        QCOMPARE(readAll(zipPath), QByteArray("older bundle"));
        QCOMPARE(QDir(mnt.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.zip"});
    }

    // The reading column: the share heard, or why nothing was: no speech in
    // answer 1, or sound in which the text was not recognised. Older bundles
    // without the check's own measure go by answer 1's figures.
    void readingCell_data()
    {
        QTest::addColumn<QJsonObject>("reading"); // empty: not checked
        QTest::addColumn<bool>("answer1Spoken");
        QTest::addColumn<QString>("cell");
        const QJsonObject ok{{QStringLiteral("status"), QStringLiteral("ok")}};
        auto with = [&](double share, const QJsonValue &speechHeard) {
            QJsonObject o = ok;
            o.insert(QStringLiteral("heardShare"), share);
            if (!speechHeard.isUndefined())
                o.insert(QStringLiteral("speechHeard"), speechHeard);
            return o;
        };
        QTest::newRow("not checked") << QJsonObject() << true << "—";
        QTest::newRow("no speech") << with(0, false) << true << "не слышно";
        QTest::newRow("sound, text not recognised") << with(0, true) << false << "не распознано";
        QTest::newRow("older bundle, answer 1 silent")
            << with(0, QJsonValue::Undefined) << false << "не слышно";
        QTest::newRow("older bundle, answer 1 spoken")
            << with(0, QJsonValue::Undefined) << true << "не распознано";
        QTest::newRow("a word or two") << with(0.004, true) << true << "<1 %";
        QTest::newRow("most of it") << with(0.934, true) << true << "93 %";
    }
    void readingCell()
    {
        QFETCH(QJsonObject, reading);
        QFETCH(bool, answer1Spoken);
        QFETCH(QString, cell);
        QTemporaryDir root, out;
        const QString folder = root.filePath(QStringLiteral("Records/16_12_2026/11А/Иванов Иван"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeWav(folder + QStringLiteral("/Answer1.wav"),
                         answer1Spoken ? Signal().speech(4, -22, -65).s : Signal().silence(4).s));
        AttemptSummary s = SummaryForFolder(folder);
        if (!reading.isEmpty())
            s.sections << SummarySection{
                QStringLiteral("reading"), reading, QStringLiteral("Чтение вслух"), {}};
        QVERIFY(WriteAttemptSummary(folder, s));
        QVERIFY(SaveTeacherBundle(folder, out.filePath(QStringLiteral("a.zip"))));
        QList<BundleRow> rows;
        QVERIFY(ListBundles(out.path(), &rows));
        QCOMPARE(rows.size(), 1);
        const QStringList lines = BundleTable(rows).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const qsizetype col = lines[0].indexOf(QStringLiteral("Чтение"));
        QVERIFY2(lines[1].mid(col).startsWith(cell + QStringLiteral("  ")), qPrintable(lines[1]));
    }

    void listing()
    {
        QTemporaryDir root, out;
        const QString a = makeAttempt(root.path(), QStringLiteral("16_12_2026"), QStringLiteral("11А"),
                                      QStringLiteral("Иванов Иван"));
        const QString b = makeAttempt(root.path(), QStringLiteral("15_12_2026"), QStringLiteral("11Б"),
                                      QStringLiteral("Петрова Анна"));
        {
            // attempt a was checked for reading aloud
            AttemptSummary withReading = SummaryForFolder(a);
            withReading.sections << SummarySection{QStringLiteral("reading"),
                                                   QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                                               {QStringLiteral("heardShare"), 0.934}},
                                                   QStringLiteral("Чтение вслух"), {}};
            QVERIFY(WriteAttemptSummary(a, withReading));
        }
        const QString zipA = out.filePath(DefaultBundleName(SummaryForFolder(a)));
        QVERIFY(SaveTeacherBundle(a, zipA));
        QVERIFY(SaveTeacherBundle(b, out.filePath(DefaultBundleName(SummaryForFolder(b)))));
        {
            QFile junk(out.filePath(QStringLiteral("broken.zip")));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not a zip");
        }
        QFile::copy(QFINDTESTDATA("tst_bundle.cpp"), out.filePath(QStringLiteral("notes.txt")));

        QList<BundleRow> rows;
        QString error;
        QVERIFY2(ListBundles(out.path(), &rows, &error), qPrintable(error));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].fileName, QStringLiteral("15.12.2026 11Б Петрова Анна.zip"));
        QCOMPARE(rows[1].fileName, QStringLiteral("16.12.2026 11А Иванов Иван.zip"));
        QCOMPARE(rows[2].fileName, QStringLiteral("broken.zip"));
        QVERIFY(!rows[2].error.isEmpty());
        const AttemptSummary sa = SummaryForFolder(a);
        QCOMPARE(rows[1].student, QStringLiteral("Иванов Иван"));
        QCOMPARE(rows[1].className, QStringLiteral("11А"));
        QCOMPARE(rows[1].date, QDate(2026, 12, 16));
        QCOMPARE(rows[1].spokenMs.size(), 4);
        for (int n = 0; n < 4; ++n)
            QCOMPARE(rows[1].spokenMs[n], sa.answers[n].figures.spokenMs);
        QCOMPARE(rows[1].warned, (QList<bool>{false, true, false, true}));
        QCOMPARE(rows[1].readingHeardShare, 0.934);
        QCOMPARE(rows[0].readingHeardShare, -1.0);

        const QStringList lines = BundleTable(rows).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QStringLiteral("Ученик")));
        QVERIFY(lines[2].startsWith(QStringLiteral("Иванов Иван")));
        QVERIFY2(lines[2].contains(MinSec(sa.answers[0].figures.spokenMs) + QStringLiteral("  ")), qPrintable(lines[2]));
        QVERIFY(lines[2].contains(QStringLiteral("00:00!")));
        // Columns line up: every heading starts where its cells do.
        const int dateCol = lines[0].indexOf(QStringLiteral("Дата"));
        QCOMPARE(lines[1].indexOf(QStringLiteral("15.12.2026")), dateCol);
        QCOMPARE(lines[2].indexOf(QStringLiteral("16.12.2026")), dateCol);
        QVERIFY(lines[3].contains(QStringLiteral("broken.zip")));
        const int readingCol = lines[0].indexOf(QStringLiteral("Чтение"));
        QCOMPARE(lines[1].indexOf(QStringLiteral("—  ")), readingCol);
        QCOMPARE(lines[2].indexOf(QStringLiteral("93 %")), readingCol);

        const QString legend = BundleTableLegend();
        QVERIFY(legend.contains(QStringLiteral("«!» — ответ почти не слышен или записан с перегрузкой")));
        QVERIFY(legend.contains(QStringLiteral("«не слышно» — в записи нет речи")));
        QVERIFY(legend.contains(QStringLiteral("«не распознано» — звук есть")));

        // one file of a bundle, as stored; a file it does not hold and a
        // broken archive are told
        QTemporaryDir scratch;
        const QString copy = scratch.filePath(QStringLiteral("a1.wav"));
        QVERIFY2(ExtractBundleFile(zipA, QStringLiteral("Answer1.wav"), copy, &error), qPrintable(error));
        QCOMPARE(readAll(copy), readAll(a + QStringLiteral("/Answer1.wav")));
        QVERIFY(!ExtractBundleFile(zipA, QStringLiteral("Answer9.wav"), copy, &error));
        QVERIFY(error.contains(QStringLiteral("нет файла Answer9.wav")));
        QVERIFY(!ExtractBundleFile(out.filePath(QStringLiteral("broken.zip")), QStringLiteral("Answer1.wav"), copy, &error));
        QVERIFY(error.contains(QStringLiteral("не ZIP-архив")));

        QVERIFY(!ListBundles(out.filePath(QStringLiteral("missing")), &rows, &error));
        QVERIFY(error.contains(QStringLiteral("не найдена")));
    }

    void defaultNames_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "11А" << "Иванов" << "Иван" << "16.12.2026 11А Иванов Иван.zip";
        QTest::newRow("slash in class") << "11/2" << "Иванов" << "Иван" << "16.12.2026 112 Иванов Иван.zip";
        QTest::newRow("no class") << "" << "Иванов" << "Иван" << "16.12.2026 Иванов Иван.zip";
        QTest::newRow("dots and path") << ".." << "../../x" << "a:b" << "16.12.2026 x ab.zip";
    }
    void defaultNames()
    {
        QFETCH(QString, cls);
        QFETCH(QString, surname);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        AttemptSummary s;
        s.date = QDate(2026, 12, 16);
        s.className = cls;
        s.surname = surname;
        s.firstName = name;
        QCOMPARE(DefaultBundleName(s), expected);
        QVERIFY(!DefaultBundleName(s).contains(QLatin1Char('/')));
    }
};

QTEST_GUILESS_MAIN(TestBundle)
#include "tst_bundle.moc"
