// The window's side of the timed exam: "Start Test" loads the variant and
// hands the profile to the engine; from then on the window only draws what
// the engine reports and carries out its requests (prompts, recordings,
// melody) through the hooks.
#include "MainUi.h"

#include "AdvertTaskPage.h"
#include "ChosenPhotoPage.h"
#include "CountdownPage.h"
#include "ExamClock.h"
#include "ExamConfirmBox.h"
#include "ExamEngine.h"
#include "InterviewPage.h"
#include "Param.h"
#include "Records.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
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
    connect(e, &ExamEngine::started, this, [this] { StartTest = true; });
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
        emit answerFileFinished(task, RecDir + file);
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
    const QString rel = m_hooks.findVariantFile ? m_hooks.findVariantFile(variant) : QStringLiteral("none");
    const QString packFile = dataDir() + QString(rel).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.isEmpty() || rel == QLatin1String("none") || !QFileInfo(packFile).isFile()) {
        errorBox(QStringLiteral("Ошибка запуска тестирования"),
                 QStringLiteral("Файл варианта \"%1\" не найден. Тестирование не может быть начато. "
                                "Перезапустите программу, чтобы загрузить варианты заново.")
                     .arg(variant));
        return;
    }
    ExamVariant loaded;
    if (m_hooks.loadVariant) {
        try {
            m_pendingVariant = variant;
            m_titleBeforeExam = m_headerTitle->text();
            loaded = m_hooks.loadVariant(packFile, tmp);
        } catch (const std::exception &e) {
            errorBox(QStringLiteral("Ошибка чтения варианта"),
                     QStringLiteral("Не удалось прочитать вариант \"%1\": %2").arg(variant, QString::fromUtf8(e.what())));
            return;
        }
        applyVariant(loaded);
    }
    m_readingText = loaded.ReadingText;

    // one day for the folder and the summary, also at midnight
    const QDate day = QDate::currentDate();
    RecDirFailure failure;
    const QString rec = MakeRecDir(PrDataDir, day, classEdit()->text(), surnameEdit()->text(),
                                   firstNameEdit()->text(), &failure);
    if (rec.isEmpty()) {
        errorBox(
            QStringLiteral("Ошибка запуска тестирования"),
            QStringLiteral("Не удалось создать папку для записи ответов \"%1\": %2. Тестирование не может "
                           "быть начато.")
                .arg(QDir::toNativeSeparators(failure.path), failure.reason));
        return;
    }
    RecDir = rec;
    m_feedback.begin(RecDir, surnameEdit()->text().trimmed(), firstNameEdit()->text().trimmed(),
                     classEdit()->text().trimmed(), day, variant,
                     loaded.Format >= 2 ? QStringLiteral("2022") : QStringLiteral("classic"));
    m_timeLeftMs.clear();
    m_measuring = 0;
    m_summaryPending = false;
    ++m_attempt;
    ui->countdown->setSpeechWarningShown(false);

    // the variant says which exam it trains
    const ExamProfile &base = ExamProfileFor(loaded.Format);
    writeInterviewAudio(loaded);
    applyProfileToTaskPages(base);
    m_clockImage->show();
    m_preparationTime->show();
    m_answerTime->show();
    ui->chosenPrep->clearChoice();
    m_exam->start(fittedProfile(base));
}

// The interview questions' recordings go to the private scratch folder,
// where the prompt player takes them from; an old one never stays behind.
void MainWindow::writeInterviewAudio(const ExamVariant &v)
{
    for (int q = 1; q <= 5; ++q) {
        const QString file = tmp + interviewAudioName(q);
        QFile::remove(file);
        const QByteArray wav = v.InterviewAudio.value(q - 1);
        if (wav.isEmpty() || tmp.isEmpty())
            continue;
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(wav);
    }
}

// Listening times follow the real lengths of the prompts and questions, so
// no answer time is lost under a long question.
ExamProfile MainWindow::fittedProfile(const ExamProfile &profile) const
{
    if (!m_hooks.waveLengthMs)
        return profile;
    return profile.fitted([this](const QString &sound, int question) -> qint64 {
        const QString file = question > 0 ? tmp + interviewAudioName(question)
                                          : RootDir + QStringLiteral("Sound/") + sound;
        if (!QFileInfo(file).isFile())
            return -1;
        try {
            return m_hooks.waveLengthMs(file);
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
    m_clockImage->hide();
    m_preparationTime->hide();
    m_answerTime->hide();
    m_headerTitle->setText(m_titleBeforeExam);
    QString dir = RecDir;
    while (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    if (!dir.isEmpty() && dir.startsWith(RecordsRoot(PrDataDir) + QLatin1Char('/')))
        QDir().rmdir(dir);
    goPage(PagePreStart);
    errorBox(QStringLiteral("Ошибка чтения варианта"),
             QStringLiteral("Не удалось прочитать вариант \"%1\": %2").arg(m_pendingVariant, why));
    return false;
}

void MainWindow::playPrompt(const QString &name)
{
    if (m_hooks.playPrompt)
        m_hooks.playPrompt(RootDir, QStringLiteral("Sound/") + name);
}

void MainWindow::onQuestionAudio(int question)
{
    // a question without its recording: the player's beep, and its text shows
    if (m_hooks.playPrompt)
        m_hooks.playPrompt(tmp, interviewAudioName(question));
}

void MainWindow::onCountdownStarted(int phaseNumber)
{
    NumTask = phaseNumber;
    ui->countdown->setSecondsLeft(m_exam->countdownValue());
    goPage(PageCountdown);
}

void MainWindow::onPhaseStarted(int phaseNumber)
{
    NumTask = phaseNumber;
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
        const QString file = RootDir + QStringLiteral("Music/%1.mp3").arg(m_music);
        MusicPlay = m_hooks.startMelody ? m_hooks.startMelody(file) : false;
    }
}

void MainWindow::onRecordingStart(const QString &fileName)
{
    const QString file = RecDir + fileName;
    if (!m_hooks.startRecording) {
        Recording = true;
        return;
    }
    try {
        m_hooks.startRecording(file);
        Recording = true;
    } catch (const std::exception &e) {
        // the clock goes on; the student sees why nothing is recorded
        errorBox(QString::fromUtf8(kMainCaption), QString::fromUtf8(e.what()));
    }
}

void MainWindow::stopAnswer()
{
    if (Recording && m_hooks.stopRecording)
        m_hooks.stopRecording();
    Recording = false;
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
    if (m_hooks.ask)
        return m_hooks.ask(this, QStringLiteral("Confirm"), text);
    // the box goes with its phase (closeEndAnswerBox), and with the window
    QPointer<ExamConfirmBox> box = new ExamConfirmBox(text, this);
    m_endAnswerBox = box;
    const bool yes = box->ask();
    delete box;
    return yes;
}

void MainWindow::closeEndAnswerBox()
{
    if (m_endAnswerBox)
        m_endAnswerBox->dismiss();
}

void MainWindow::choosePhoto(int n)
{
    m_exam->choosePhoto(n);
}

void MainWindow::finishExam(bool onTime)
{
    StartTest = false;
    // The page comes on time; stopping the melody and the rest below run in
    // the same turn, before the window is painted again.
    goPage(PageFinish);
    if (onTime && m_hooks.stopPlaybackTimers)
        m_hooks.stopPlaybackTimers();
    refreshMusicPlay();
    if (m_music != 0 && MusicPlay) {
        if (m_hooks.stopMelody)
            m_hooks.stopMelody();
        MusicPlay = false;
    }
    showAnswerLengths();
    m_summaryPending = true;
    writeSummaryWhenMeasured();
    m_preparationTime->hide();
    m_answerTime->hide();
    m_clockImage->hide();
    m_headerTitle->setText(QStringLiteral("Нажмите кнопку \"Завершить\""));
    if (m_hooks.prepareAnswerRows)
        m_hooks.prepareAnswerRows();
    startReadingCheck();
}

// The figures of an answer come from the recorder once its file is complete;
// a warning goes on the countdown page that follows, and never holds up the exam.
void MainWindow::onAnswerFinished(int task, const QString &file)
{
    const qint64 left = m_timeLeftMs.value(file);
    if (!m_hooks.measureAnswer) {
        m_feedback.answerEnded(task, std::nullopt, left);
        return;
    }
    ++m_measuring;
    const int attempt = m_attempt;
    const int epoch = m_exam->epoch(); // changes when the next phase begins
    m_hooks.measureAnswer(RecDir + file, this, [this, task, left, attempt, epoch](std::optional<speech::AnswerFigures> f) {
        if (attempt != m_attempt)
            return; // an exam that is over
        --m_measuring;
        m_feedback.answerEnded(task, f, left);
        const QString warning = m_feedback.warning(task);
        ui->countdown->setSpeechWarning(warning);
        // only on the countdown right after the answer
        ui->countdown->setSpeechWarningShown(!warning.isEmpty() && m_exam->epoch() == epoch);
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
