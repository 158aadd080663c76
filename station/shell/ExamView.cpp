// The window's side of the timed exam: "Start Test" loads the variant and
// hands the profile to the engine; from then on the window only draws what
// the engine reports and carries out its requests (prompts, recordings,
// melody) through the hooks.
#include "MainUi.h"

#include "ExamClock.h"
#include "ExamEngine.h"
#include "Param.h"
#include "Records.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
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
        ui->Label13->setText(QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0')));
        // the last second of the first countdown: the pictures must be in
        if (s == 0 && m_pendingPictures)
            takePendingPictures();
    });
    connect(e, &ExamEngine::taskChanged, this, &MainWindow::setHeaderForTask);
    connect(e, &ExamEngine::started, this, [this] { m_state.setStartTest(true); });
    connect(e, &ExamEngine::phaseStarted, this, &MainWindow::onPhaseStarted);
    connect(e, &ExamEngine::remainingChanged, this, &MainWindow::onRemainingChanged);
    connect(e, &ExamEngine::screenChanged, this, [this](ExamScreen s) { goPage(PageOf(s)); });
    connect(e, &ExamEngine::photoChosen, this, [this](int n) {
        setPicture(ui->bigPic17, ui->photos3[n - 1]);
        ui->Label101->setText(QStringLiteral("Photo %1").arg(n));
    });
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

void MainWindow::Button12Click()
{
    if (m_exam->isRunning())
        return; // an exam is already under way

    // The variant's pack is looked up and loaded first: an exam on whatever
    // the pages held before would be an exam on the wrong material.
    const QString variant = ComboBox1->currentText();
    const QString rel = services().variants.findVariantFile(variant);
    const QString packFile = dataDir() + QString(rel).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.isEmpty() || rel == QLatin1String("none") || !QFileInfo(packFile).isFile()) {
        errorBox(QStringLiteral("Ошибка запуска тестирования"),
                 QStringLiteral("Файл варианта \"%1\" не найден. Тестирование не может быть начато. "
                                "Перезапустите программу, чтобы загрузить варианты заново.")
                     .arg(variant));
        return;
    }
    ExamVariant loaded;
    try {
        m_pendingVariant = variant;
        m_titleBeforeExam = Label118->text();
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
        MakeRecDir(m_state.prDataDir(), day, Edit3->text(), Edit1->text(), Edit2->text(), &failure);
    if (rec.isEmpty()) {
        errorBox(
            QStringLiteral("Ошибка запуска тестирования"),
            QStringLiteral("Не удалось создать папку для записи ответов \"%1\": %2. Тестирование не может "
                           "быть начато.")
                .arg(QDir::toNativeSeparators(failure.path), failure.reason));
        return;
    }
    m_state.setRecDir(rec);
    m_feedback.begin(m_state.recDir(), Edit1->text().trimmed(), Edit2->text().trimmed(),
                     Edit3->text().trimmed(), day, variant,
                     loaded.Format >= 2 ? QStringLiteral("2022") : QStringLiteral("classic"));
    m_timeLeftMs.clear();
    m_measuring = 0;
    m_summaryPending = false;
    ++m_attempt;
    ui->speechWarning->hide();

    // the variant says which exam it trains
    const ExamProfile &base = ExamProfileFor(loaded.Format);
    writeInterviewAudio(loaded);
    applyProfileToTaskPages(base);
    Image33->show();
    Label119->show();
    Label120->show();
    ui->Label101->setText(QStringLiteral("0"));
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
    Image33->hide();
    Label119->hide();
    Label120->hide();
    Label118->setText(m_titleBeforeExam);
    QString dir = m_state.recDir();
    while (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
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
    ui->Label13->setText(QStringLiteral("%1").arg(m_exam->countdownValue(), 2, 10, QLatin1Char('0')));
    goPage(PageCountdown);
}

void MainWindow::onPhaseStarted(int phaseNumber)
{
    m_state.setNumTask(phaseNumber);
    ui->speechWarning->hide(); // it belongs to the countdown after the answer
    const ExamPhase &p = m_exam->phase();
    for (const ExamScreen s : p.screens()) {
        const int q = PageOf(s);
        ui->time[q]->setText(FormatMmSs(p.length));
        ui->bar[q]->setRange(0, p.length);
        ui->bar[q]->setValue(0);
        if (ui->endAnswer[q]) // offered as the profile says
            ui->endAnswer[q]->setVisible(p.endAnswer);
    }
    if (p.photoScreen != ExamScreen::None && !p.photoChoice && m_exam->photoChoice() != 0) {
        // the answer on the chosen photo
        const int n = m_exam->photoChoice();
        ui->Label61->setText(QStringLiteral("Photo %1").arg(n));
        setPicture(ui->bigPic16, ui->photos3[n - 1]);
    }
    if (p.screen == ExamScreen::Interview) {
        // the task is announced before the first question
        ui->interviewHeading->clear();
        ui->interviewQuestion->clear();
        ui->interviewNote->setText(QStringLiteral("Listen to the task."));
    }
    goPage(PageOf(m_exam->screen()));
}

void MainWindow::onRemainingChanged(int remaining, int elapsed)
{
    for (const ExamScreen s : m_exam->phase().screens()) {
        const int q = PageOf(s);
        ui->time[q]->setText(FormatMmSs(remaining));
        ui->bar[q]->setValue(elapsed);
    }
}

void MainWindow::onQuestionChanged(int question)
{
    if (m_exam->phase().screen == ExamScreen::Interview) {
        ui->interviewHeading->setText(QStringLiteral("Question %1.").arg(question));
        // heard, not read, as in the exam; only a question without its
        // recording is shown
        const bool heard = ui->interviewHasAudio.value(question - 1);
        ui->interviewQuestion->setText(heard ? QString() : ui->interviewQuestions.value(question - 1));
        return;
    }
    ui->Label48->setText(QStringLiteral("Question %1.").arg(question));
    ui->Label49->setText(ui->questionLine[qBound(1, question, 5) - 1]->text());
}

void MainWindow::onListeningChanged(bool listening)
{
    if (m_exam->phase().screen != ExamScreen::Interview)
        return;
    ui->interviewNote->setText(listening ? QStringLiteral("Listen to the question.")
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

void MainWindow::EndAnswerClick(int pageIndex)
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

void MainWindow::PhotoClick(int n)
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
    Label119->hide();
    Label120->hide();
    Image33->hide();
    Label118->setText(QStringLiteral("Нажмите кнопку \"Завершить\""));
    services().audio.prepareAnswerRows();
    startReadingCheck();
}

// The figures of an answer come from the recorder once its file is complete;
// a warning goes on the countdown page that follows, and never holds up the exam.
void MainWindow::onAnswerFinished(int task, const QString &file)
{
    const qint64 left = m_timeLeftMs.value(file);
    ++m_measuring;
    const int attempt = m_attempt;
    const int epoch = m_exam->epoch(); // changes when the next phase begins
    services().recording.measure(m_state.recDir() + file, this,
                                 [this, task, left, attempt, epoch](std::optional<speech::AnswerFigures> f) {
                                     if (attempt != m_attempt)
                                         return; // an exam that is over
                                     --m_measuring;
                                     m_feedback.answerEnded(task, f, left);
                                     const QString warning = m_feedback.warning(task);
                                     ui->speechWarning->setText(warning);
                                     ui->speechWarning->setAccessibleName(warning);
                                     // only on the countdown right after the answer
                                     ui->speechWarning->setVisible(!warning.isEmpty()
                                                                   && m_exam->epoch() == epoch);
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
        ui->bundleLine->setText(error);
}
