// The window's side of the timed exam: "Start Test" loads the variant and
// hands the profile to the engine; from then on the window only draws what
// the engine reports and carries out its requests (prompts, recordings,
// melody) through the typed services of its parts.
#include "MainUi.h"

#include "AdvertTaskPage.h"
#include "ChosenPhotoPage.h"
#include "CountdownPage.h"
#include "ExamClock.h"
#include "ExamEngine.h"
#include "InterviewPage.h"
#include "Param.h"
#include "PathRules.h"
#include "Records.h"
#include "StationHeader.h"

#include <QComboBox>
#include <QDate>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>

#include <algorithm>
#include <exception>

using namespace shellui;

namespace {

QString interviewAudioName(int question)
{
    return QStringLiteral("Interview%1.wav").arg(question);
}

} // namespace

void MainWindow::connectExam()
{
    ExamEngine *e = m_exam;
    connect(e, &ExamEngine::countdownStarted, this, &MainWindow::onCountdownStarted);
    connect(e, &ExamEngine::countdownChanged, this, [this](int s) {
        ui->countdown->setSecondsLeft(s);
        // the last second of the first countdown: the pictures must be in
        if (s == 0 && m_pendingPictures)
            takePendingPictures();
    });
    connect(e, &ExamEngine::taskChanged, this, &MainWindow::setHeaderForTask);
    connect(e, &ExamEngine::started, this, [this] { m_state.setStartTest(true); });
    connect(e, &ExamEngine::phaseStarted, this, &MainWindow::onPhaseStarted);
    connect(e, &ExamEngine::remainingChanged, this, &MainWindow::onRemainingChanged);
    connect(e, &ExamEngine::screenChanged, this, [this](ExamScreen s) { goPage(PageOf(s)); });
    connect(e, &ExamEngine::photoChosen, this,
            [this](int n) { ui->chosenPrep->showChoice(n, ui->task3Photos[n - 1]); });
    connect(e, &ExamEngine::questionChanged, this, &MainWindow::onQuestionChanged);
    connect(e, &ExamEngine::listeningChanged, this, &MainWindow::onListeningChanged);
    connect(e, &ExamEngine::promptRequested, this, &MainWindow::playPrompt);
    connect(e, &ExamEngine::questionAudioRequested, this, &MainWindow::onQuestionAudio);
    connect(e, &ExamEngine::melodyRequested, this, &MainWindow::onMelodyRequested);
    connect(e, &ExamEngine::recordingStartRequested, this, &MainWindow::onRecordingStart);
    // End Answer's box belongs to the answer it would end: when the answer
    // stops on its own, the box closes as if answered No
    connect(e, &ExamEngine::recordingStopRequested, this, &MainWindow::closeEndAnswerBox);
    connect(e, &ExamEngine::finished, this, &MainWindow::closeEndAnswerBox);
    connect(e, &ExamEngine::recordingStopRequested, this, [this](const QString &file) {
        // time that was left of an answer ended early (none when it ran out)
        m_timeLeftMs.insert(file, m_exam->stage() == ExamEngine::Stage::Phase ? qint64(m_exam->remaining()) * 1000 : 0);
        stopAnswer();
    });
    connect(e, &ExamEngine::answerFinished, this, [this](int task, const QString &file) {
        onAnswerFinished(task, file);
        emit answerFileFinished(task, m_state.recDir() + file);
    });
    connect(e, &ExamEngine::finished, this, &MainWindow::finishExam);
}

void MainWindow::startExam()
{
    if (m_exam->isRunning())
        return; // an exam is already under way

    // The variant's pack is looked up and loaded first: an exam on whatever
    // the pages held before would be an exam on the wrong material.
    const QString variant = variantList()->currentText();
    const std::optional<QString> rel = services().variants.findVariantFile(variant);
    const QString packFile = rel ? dataDir() + WithForwardSlashes(*rel) : QString();
    if (!rel || rel->isEmpty() || !QFileInfo(packFile).isFile()) {
        errorBox(QStringLiteral("Ошибка запуска тестирования"),
                 QStringLiteral("Файл варианта \"%1\" не найден. Тестирование не может быть начато. "
                                "Перезапустите программу, чтобы загрузить варианты заново.")
                     .arg(variant));
        return;
    }
    ExamVariant loaded;
    try {
        m_pendingVariant = variant;
        m_titleBeforeExam = ui->header->title();
        loaded = services().variants.loadVariant(packFile, m_state.tmp());
    } catch (const std::exception &e) {
        errorBox(QStringLiteral("Ошибка чтения варианта"),
                 QStringLiteral("Не удалось прочитать вариант \"%1\": %2")
                     .arg(variant, QString::fromUtf8(e.what())));
        return;
    }
    applyVariant(loaded);
    m_readingText = loaded.ReadingText;

    // one day for the folder and the summary, also at midnight
    const QDate day = QDate::currentDate();
    RecDirFailure failure;
    const QString rec =
        MakeRecDir(m_state.prDataDir(), day, classEdit()->text(), surnameEdit()->text(), firstNameEdit()->text(), &failure);
    if (rec.isEmpty()) {
        errorBox(
            QStringLiteral("Ошибка запуска тестирования"),
            QStringLiteral("Не удалось создать папку для записи ответов \"%1\": %2. Тестирование не может "
                           "быть начато.")
                .arg(QDir::toNativeSeparators(failure.path), failure.reason));
        return;
    }
    m_state.setRecDir(rec);
    m_feedback.begin(m_state.recDir(), surnameEdit()->text().trimmed(), firstNameEdit()->text().trimmed(),
                     classEdit()->text().trimmed(), day, variant,
                     loaded.Format >= 2 ? QStringLiteral("2022") : QStringLiteral("classic"));
    m_timeLeftMs.clear();
    m_measuring = 0;
    m_summaryPending = false;
    clearReadingCheck(); // nothing of an earlier attempt's check stays
    ++m_attempt;
    ui->countdown->setSpeechWarningShown(false);

    // the variant says which exam it trains
    const ExamProfile &base = ExamProfileFor(loaded.Format);
    writeInterviewAudio(loaded);
    applyProfileToTaskPages(base);
    ui->header->showExamClock(true);
    ui->chosenPrep->clearChoice();
    m_exam->start(fittedProfile(base));
}

// The interview questions' recordings go to the private scratch folder,
// where the prompt player takes them from; an old one never stays behind.
void MainWindow::writeInterviewAudio(const ExamVariant &v)
{
    for (int q = 1; q <= 5; ++q) {
        const QString file = m_state.tmp() + interviewAudioName(q);
        QFile::remove(file);
        const QByteArray wav = v.InterviewAudio.value(q - 1);
        if (wav.isEmpty() || m_state.tmp().isEmpty())
            continue;
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(wav);
    }
}

// Listening times follow the real lengths of the prompts and questions, so
// no answer time is lost under a long question.
ExamProfile MainWindow::fittedProfile(const ExamProfile &profile)
{
    AnswerRecording &recording = services().recording;
    return profile.fitted([this, &recording](const QString &sound, int question) -> qint64 {
        const QString file = question > 0 ? m_state.tmp() + interviewAudioName(question)
                                          : m_state.rootDir() + QStringLiteral("Sound/") + sound;
        if (!QFileInfo(file).isFile())
            return -1;
        try {
            return recording.lengthMs(file);
        } catch (const std::exception &) {
            return -1;
        }
    });
}

bool MainWindow::takePendingPictures()
{
    const std::shared_ptr<PendingPictures> pending = std::move(m_pendingPictures);
    m_pendingPictures.reset();
    if (!pending)
        return true;
    pending->wait();
    const QString why = pending->failure();
    if (why.isEmpty()) {
        QImage pictures[6];
        for (int k = 1; k <= 6; ++k)
            pictures[k - 1] = pending->picture(k);
        applyPictures(pictures);
        return true;
    }
    // A broken picture undoes the start: the exam has not begun, its
    // countdown stops and the attempt's still empty folder goes.
    m_exam->cancel();
    ui->header->showExamClock(false);
    ui->header->setTitle(m_titleBeforeExam);
    const QString dir = WithoutTrailingSlash(m_state.recDir());
    if (!dir.isEmpty() && dir.startsWith(RecordsRoot(m_state.prDataDir()) + QLatin1Char('/')))
        QDir().rmdir(dir);
    goPage(PagePreStart);
    errorBox(QStringLiteral("Ошибка чтения варианта"),
             QStringLiteral("Не удалось прочитать вариант \"%1\": %2").arg(m_pendingVariant, why));
    return false;
}

void MainWindow::playPrompt(const QString &name)
{
    services().audio.playPrompt(m_state.rootDir(), QStringLiteral("Sound/") + name);
}

void MainWindow::onQuestionAudio(int question)
{
    // a question without its recording: the player's beep, and its text shows
    services().audio.playPrompt(m_state.tmp(), interviewAudioName(question));
}

void MainWindow::onCountdownStarted(int phaseNumber)
{
    m_state.setNumTask(phaseNumber);
    ui->countdown->setSecondsLeft(m_exam->countdownValue());
    goPage(PageCountdown);
}

void MainWindow::onPhaseStarted(int phaseNumber)
{
    m_state.setNumTask(phaseNumber);
    ui->countdown->setSpeechWarningShown(false); // it belongs to the countdown after the answer
    const ExamPhase &p = m_exam->phase();
    for (const ExamScreen s : p.screens())
        examPage(PageOf(s))->startStage(p.length, p.endAnswer); // End Answer as the profile says
    if (p.photoScreen != ExamScreen::None && !p.photoChoice && m_exam->photoChoice() != 0) {
        // the answer on the chosen photo
        const int n = m_exam->photoChoice();
        ui->chosenAnswer->showChoice(n, ui->task3Photos[n - 1]);
    }
    if (p.screen == ExamScreen::Interview) {
        // the task is announced before the first question
        ui->interview->announceTask(QStringLiteral("Listen to the task."));
    }
    goPage(PageOf(m_exam->screen()));
}

void MainWindow::onRemainingChanged(int remaining, int elapsed)
{
    for (const ExamScreen s : m_exam->phase().screens())
        examPage(PageOf(s))->setTimeLeft(remaining, elapsed);
}

void MainWindow::onQuestionChanged(int question)
{
    if (m_exam->phase().screen == ExamScreen::Interview) {
        // heard, not read, as in the exam; only a question without its
        // recording is shown
        const bool heard = ui->interviewHasAudio.value(question - 1);
        ui->interview->showQuestion(question, heard ? QString() : ui->interviewQuestions.value(question - 1));
        return;
    }
    ui->advert[1]->showQuestion(question, ui->advert[0]->questionLine(qBound(1, question, 5)));
}

void MainWindow::onListeningChanged(bool listening)
{
    if (m_exam->phase().screen != ExamScreen::Interview)
        return;
    ui->interview->setNote(listening ? QStringLiteral("Listen to the question.")
                                     : m_exam->profile().task(3).speakingNote);
}

void MainWindow::onMelodyRequested()
{
    m_music = IniReadInteger(settingsFile(), QStringLiteral("options"), QStringLiteral("Music"), 0);
    if (m_music != 0) {
        const QString file = m_state.rootDir() + QStringLiteral("Music/%1.mp3").arg(m_music);
        m_state.setMusicPlay(services().audio.startMelody(file));
    }
}

void MainWindow::onRecordingStart(const QString &fileName)
{
    const QString file = m_state.recDir() + fileName;
    try {
        services().recording.start(file);
        m_state.setRecording(true);
    } catch (const std::exception &e) {
        // the clock goes on; the student sees why nothing is recorded
        errorBox(QString::fromUtf8(kMainCaption), QString::fromUtf8(e.what()));
    }
}

void MainWindow::stopAnswer()
{
    if (m_state.recording())
        services().recording.stop();
    m_state.setRecording(false);
}

void MainWindow::endAnswer(int pageIndex)
{
    const QList<ExamScreen> screens = m_exam->phase().screens();
    const bool onThisPhase =
        std::any_of(screens.begin(), screens.end(), [pageIndex](ExamScreen s) { return PageOf(s) == pageIndex; });
    if (!m_exam->canEndAnswer() || !onThisPhase)
        return;
    const int epoch = m_exam->epoch();
    const QString text = m_exam->isLastPhase()
        ? QStringLiteral("Do you want to end your answer and finish the examination?")
        : QStringLiteral("Do you want to end your answer and more to the next task?");
    if (!askEndAnswer(text))
        return;
    // the clock kept running while the box was open: a Yes that comes after
    // this phase has ended on its own changes nothing
    m_exam->endAnswer(epoch);
}

bool MainWindow::askEndAnswer(const QString &text)
{
    // the box goes with its phase (closeEndAnswerBox), and with the window
    return m_dialogs->confirmExam(this, text);
}

void MainWindow::closeEndAnswerBox()
{
    m_dialogs->dismissExamConfirm();
}

void MainWindow::choosePhoto(int n)
{
    m_exam->choosePhoto(n);
}

void MainWindow::finishExam(bool onTime)
{
    m_state.setStartTest(false);
    // The page comes on time; stopping the melody and the rest below run in
    // the same turn, before the window is painted again.
    goPage(PageFinish);
    if (onTime)
        services().audio.stopPlaybackTimers();
    refreshMusicPlay();
    if (m_music != 0 && m_state.musicPlay()) {
        services().audio.stopMelody();
        m_state.setMusicPlay(false);
    }
    showAnswerLengths();
    m_summaryPending = true;
    writeSummaryWhenMeasured();
    ui->header->showExamClock(false);
    ui->header->setTitle(QStringLiteral("Нажмите кнопку \"Завершить\""));
    services().audio.prepareAnswerRows();
    showReadingCheckOnFinish();
}

// The figures of an answer come from the recorder once its file is complete;
// a warning goes on the countdown page that follows, and never holds up the exam.
void MainWindow::onAnswerFinished(int task, const QString &file)
{
    const qint64 left = m_timeLeftMs.value(file);
    ++m_measuring;
    const int attempt = m_attempt;
    const int epoch = m_exam->epoch(); // changes when the next phase begins
    services().recording.measure(
        m_state.recDir() + file, this,
        [this, task, file, left, attempt, epoch](std::optional<speech::AnswerFigures> f) {
            if (attempt != m_attempt)
                return; // an exam that is over
            --m_measuring;
            m_feedback.answerEnded(task, f, left);
            const QString warning = m_feedback.warning(task);
            ui->countdown->setSpeechWarning(warning);
            // only on the countdown right after the answer
            ui->countdown->setSpeechWarningShown(!warning.isEmpty() && m_exam->epoch() == epoch);
            // answer 1 is complete: its reading check runs through the rest of the exam
            if (file == QLatin1String("Answer1.wav") && m_exam->isRunning() && !m_closed)
                startReadingCheck();
            writeSummaryWhenMeasured();
        });
}

void MainWindow::writeSummaryWhenMeasured()
{
    if (!m_summaryPending || m_measuring > 0 || !m_feedback.isActive())
        return;
    m_summaryPending = false;
    QString error;
    const AttemptSummary s = m_feedback.finish(&error);
    showAnswerFigures(s);
    if (!error.isEmpty())
        ui->finishPage->showBundleLine(error);
}

// ---- answer recording problems: shown without stopping the exam clock ----

void MainWindow::showRecordingProblem(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kMainCaption), text,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("RecordingProblem"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void MainWindow::showRecordingNote(const QString &text)
{
    if (text.isEmpty()) {
        for (QLabel *note : m_pageStack->findChildren<QLabel *>(QStringLiteral("RecordingNote")))
            note->hide();
        return;
    }
    QWidget *page = m_pageStack->currentWidget();
    if (!page)
        return;
    auto *note = page->findChild<QLabel *>(QStringLiteral("RecordingNote"));
    if (!note) {
        note = new QLabel(page);
        note->setObjectName(QStringLiteral("RecordingNote"));
        note->setWordWrap(true);
        QPalette np = note->palette();
        np.setColor(QPalette::WindowText, QColor(160, 0, 0));
        note->setPalette(np);
        if (auto *box = qobject_cast<QBoxLayout *>(page->layout()))
            box->addWidget(note);
    }
    note->setText(text);
    note->show();
}
