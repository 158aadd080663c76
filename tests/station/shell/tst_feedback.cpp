// What the student learns from an attempt in the window: the line on the
// countdown after an almost silent answer (and none after a good one), the
// figures on the finish page, the summary in the records folder, and the
// bundle for the teacher from the finish page and from the records.
#include "AnalysisTestUtil.h"
#include "FakeStation.h"
#include "TeacherBundle.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <zip.h>

using namespace analysistest;

namespace {
QByteArray unzipEntry(const QString &zipPath, const char *name)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    if (!za)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(za, name, 0, &st) == 0) {
        out.resize(qsizetype(st.size));
        zip_file_t *zf = zip_fopen(za, name, 0);
        if (zf) {
            zip_fread(zf, out.data(), st.size);
            zip_fclose(zf);
        }
    }
    zip_discard(za);
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sound each answer "records": answer 1 silent, 2 and 3 spoken, 4 clipped.
std::vector<qint16> answerSound(int n)
{
    switch (n) {
    case 1: return Signal().silence(4).s;
    case 4: return Signal().tone(4, 3).s;
    default: return Signal().noise(1, -65).speech(5, -22, -65).s;
    }
}

speech::AnswerFigures liveFigures(int n)
{
    speech::SpeechTracker t(Rate);
    const auto s = answerSound(n);
    t.feed(s.data(), qsizetype(s.size()));
    return t.figures();
}
} // namespace

class TestFeedback : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeStation> st;
    MainWindow *f = nullptr;
    bool deferred = false;                       // figures arrive when the test says
    QList<std::function<void()>> pendingFigures;
    QString savePath;                            // answer of the save dialog
    QString suggestedName;
    QString chosenFolder;

    QLabel *label(const QString &name) { return f->findChild<QLabel *>(name); }
    int page() const { return f->pageStack()->currentIndex(); }
    bool tick() { return st->tick(); }
    bool runToPhase(int n) { return st->runToPhase(n); }
    bool runToFinish() { return st->runToFinish(); }

    void setupForm()
    {
        st = std::make_unique<FakeStation>();
        f = &st->make();
        st->recording.onStart = [](const QString &file) {
            const int n = QFileInfo(file).baseName().right(1).toInt();
            writeWav(file, answerSound(n));
        };
        st->recording.length = [](const QString &file) -> qint64 {
            const auto fig = speech::AnalyseWavFile(file);
            if (!fig)
                throw std::runtime_error("Open Failed");
            return fig->lengthMs;
        };
        st->recording.onMeasure = [this](const QString &file, QObject *,
                                         std::function<void(std::optional<speech::AnswerFigures>)> done) {
            const int n = QFileInfo(file).baseName().right(1).toInt();
            auto deliver = [done, n] { done(liveFigures(n)); };
            if (deferred)
                pendingFigures << deliver;
            else
                deliver();
        };
        st->attempts.save = SaveTeacherBundle; // as the program's module gives it
        st->dialogs.saveFile = [this](const QString &suggested) {
            suggestedName = QFileInfo(suggested).fileName();
            return savePath;
        };
        st->dialogs.folder = [this] { return chosenFolder; };
        f->variantList()->addItems({QStringLiteral("Вариант 1 Пакет 2")});
        f->surnameEdit()->setText(QStringLiteral("Иванов"));
        f->firstNameEdit()->setText(QStringLiteral("Иван"));
        f->classEdit()->setText(QStringLiteral("11А"));
        f->pageStack()->setCurrentIndex(PagePreStart);
        f->startExam();
    }
    // Ends the answer of phase 2 (task 1) after ten of its ninety seconds.
    void endTask1Early()
    {
        QVERIFY(runToPhase(2));
        for (int i = 0; i < 10; ++i)
            QVERIFY(tick());
        f->findChild<QPushButton *>(QStringLiteral("EndAnswer%1").arg(page()))->click();
    }

private slots:
    void initTestCase() { qputenv("VEMLO_TICK_MS", "3600000"); }
    void cleanup()
    {
        if (st)
            st->form.reset();
        st.reset();
        f = nullptr;
        deferred = false;
        pendingFigures.clear();
    }

    void warningOnTheNextCountdown()
    {
        setupForm();
        QLabel *w = label(QStringLiteral("SpeechWarning"));
        QVERIFY(w);
        endTask1Early();
        QCOMPARE(page(), int(PageCountdown));
        QVERIFY(w->isVisibleTo(f->page(PageCountdown)));
        QCOMPARE(w->text(), QStringLiteral("Ответ 1 почти не слышен: проверьте микрофон и громкость записи"));
        QCOMPARE(w->accessibleName(), w->text());
        QVERIFY(f->exam()->isRunning()); // the exam goes on
        QVERIFY(runToPhase(3));
        QVERIFY(w->isHidden());
        // a good answer brings no line
        QVERIFY(runToPhase(5));
        QCOMPARE(f->state().numTask(), 5);
        QVERIFY(w->isHidden());
        // the clipped last answer is told on the finish page
        QVERIFY(runToFinish());
        QVERIFY(label(QStringLiteral("AnswerFigures4"))->text().contains(QStringLiteral("перегрузка")));
    }

    // Figures that come late (the recorder completes files in the background)
    // show no line on a later task page, and the summary waits for them.
    void lateFigures()
    {
        deferred = true;
        setupForm();
        QLabel *w = label(QStringLiteral("SpeechWarning"));
        endTask1Early();
        QVERIFY(w->isHidden());
        QCOMPARE(pendingFigures.size(), 1);
        QVERIFY(runToPhase(3));
        pendingFigures.takeFirst()(); // answer 1, silent, but its countdown is over
        QVERIFY(w->isHidden());
        QVERIFY(runToFinish());
        QCOMPARE(pendingFigures.size(), 3);
        pendingFigures.takeFirst()();
        pendingFigures.takeFirst()();
        QVERIFY(!QFileInfo::exists(f->state().recDir() + QStringLiteral("summary.json")));
        QVERIFY(label(QStringLiteral("AnswerFigures1"))->text().isEmpty());
        pendingFigures.takeFirst()();
        QVERIFY(QFileInfo::exists(f->state().recDir() + QStringLiteral("summary.json")));
        QVERIFY(!label(QStringLiteral("AnswerFigures1"))->text().isEmpty());
    }

    void finishSummaryAndBundle()
    {
        setupForm();
        endTask1Early();
        QVERIFY(runToFinish());
        const QString recDir = f->state().recDir();

        // the summary in the records folder
        const auto s = ReadAttemptSummary(recDir);
        QVERIFY(s);
        QCOMPARE(s->studentName(), QStringLiteral("Иванов Иван"));
        QCOMPARE(s->className, QStringLiteral("11А"));
        QCOMPARE(s->date, QDate::currentDate());
        QCOMPARE(s->variantName, QStringLiteral("Вариант 1 Пакет 2"));
        QCOMPARE(s->variantFormat, QStringLiteral("classic"));
        QCOMPARE(s->stationVersion, StationVersion());
        QCOMPARE(s->answers.size(), 4);
        QVERIFY(s->answers[0].endedEarly);
        QCOMPARE(s->answers[0].timeLeftMs, 80000);
        QVERIFY(s->answers[0].figures.silent);
        for (int i = 1; i < 4; ++i)
            QVERIFY(!s->answers[i].endedEarly && !s->answers[i].figures.silent);
        QVERIFY(s->answers[3].figures.clipped);
        QVERIFY(QFileInfo::exists(recDir + QStringLiteral("summary.txt")));

        // the finish page, compact and spoken
        QLabel *l1 = label(QStringLiteral("AnswerFigures1"));
        // a silent answer: no speech, so no pauses, and the warning once
        QCOMPARE(l1->text(), QStringLiteral("Ответ 1: речь не слышна · осталось 01:20"));
        QVERIFY(l1->text().contains(QStringLiteral("осталось 01:20")));
        QVERIFY(l1->accessibleName().contains(QStringLiteral("оставалось 1 минута 20 секунд")));
        QVERIFY(l1->accessibleName().contains(QStringLiteral("почти не слышен")));
        QVERIFY(label(QStringLiteral("AnswerFigures2"))->text().contains(QStringLiteral("пауз > 3 с нет")));

        // the bundle from the finish page
        QTemporaryDir out;
        savePath = out.filePath(QStringLiteral("bundle")); // ".zip" is added
        const auto before = readAll(recDir + QStringLiteral("summary.json"));
        f->findChild<QPushButton *>(QStringLiteral("SaveBundleButton"))->click();
        QCOMPARE(suggestedName, QStringLiteral("%1 11А Иванов Иван.zip").arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
        const QString zip = savePath + QStringLiteral(".zip");
        QVERIFY(QFileInfo::exists(zip));
        QVERIFY(st->errors.isEmpty());
        QVERIFY(label(QStringLiteral("BundleLine"))->text().contains(QStringLiteral("bundle.zip")));
        QCOMPARE(unzipEntry(zip, "summary.json"), before);
        QCOMPARE(unzipEntry(zip, "Answer3.wav"), readAll(recDir + QStringLiteral("Answer3.wav")));
        QCOMPARE(readAll(recDir + QStringLiteral("summary.json")), before);

        // a folder that is gone: told, nothing saved
        savePath = out.filePath(QStringLiteral("gone/b.zip"));
        f->findChild<QPushButton *>(QStringLiteral("SaveBundleButton"))->click();
        QCOMPARE(st->errors.size(), 1);
        QVERIFY(st->errors[0].contains(QStringLiteral("не найдена")));

        // the same attempt from the records, after "Завершить"
        f->findChild<QPushButton *>(QStringLiteral("Button20"))->click();
        QVERIFY(label(QStringLiteral("AnswerFigures1"))->text().isEmpty());
        chosenFolder = recDir;
        savePath = out.filePath(QStringLiteral("again.zip"));
        f->findChild<QPushButton *>(QStringLiteral("SaveRecordsBundle"))->click();
        QCOMPARE(st->dialogs.infos.size(), 1);
        QCOMPARE(unzipEntry(savePath, "summary.json"), before);
        // a folder without answers is refused
        chosenFolder = out.path();
        savePath = out.filePath(QStringLiteral("third.zip"));
        f->findChild<QPushButton *>(QStringLiteral("SaveRecordsBundle"))->click();
        QVERIFY(!QFileInfo::exists(savePath));
        QCOMPARE(st->errors.size(), 2);
        QVERIFY(st->errors[1].contains(QStringLiteral("нет записей ответов")));
    }
};

QTEST_MAIN(TestFeedback)
#include "tst_feedback.moc"
