// The window's side of the finish page (20): the length of each answer, its
// figures, the reading check of answer 1, the bundle for the teacher,
// "Завершить".
#include "MainUi.h"
#include "StationHeader.h"
#include "ReadingCheckPanel.h"

#include "BundleSaving.h"
#include "Records.h"

#include "ExamEngine.h"
#include "ReadingCheckJob.h"
#include "ReadingSummary.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <exception>

using namespace shellui;

void MainWindow::connectFinishPage()
{
    FinishPage *finish = ui->finishPage;
    connect(finish, &FinishPage::readingTextRequested, this, &MainWindow::showReadingText);
    connect(finish, &FinishPage::saveBundleRequested, this, &MainWindow::saveBundle);
    connect(finish, &FinishPage::endRequested, this, &MainWindow::returnToStart);
}

void MainWindow::showAnswerLengths()
{
    for (int i = 0; i < 4; ++i) {
        const QString file = m_state.recDir() + QStringLiteral("Answer%1.wav").arg(i + 1);
        QString text = QString::fromLatin1(kUnknownLength);
        try {
            text = FormatAnswerLength(services().recording.lengthMs(file));
        } catch (const std::exception &) {
            // shown as unknown; the rest of the finish still runs
        }
        ui->finishPage->showAnswerLength(i, text);
    }
}

void MainWindow::showAnswerFigures(const AttemptSummary &summary)
{
    ui->finishPage->clearAnswerFigures(int(summary.answers.size()));
    for (int i = 0; i < qMin(int(summary.answers.size()), FinishPage::kAnswers); ++i) {
        const AnswerSummary &a = summary.answers[i];
        QString text = QStringLiteral("Ответ %1: %2").arg(a.number).arg(CompactFigures(a));
        QString spoken = SpokenFigures(a);
        if (a.recorded && (a.figures.silent || a.figures.clipped)) {
            if (!a.figures.noSpeech()) // else "речь не слышна" has said it
                text +=
                    QStringLiteral(" · ")
                    + (a.figures.silent ? QStringLiteral("почти не слышен") : QStringLiteral("перегрузка"));
            spoken += QStringLiteral(". ") + AnswerWarning(a.number, a.figures);
        }
        ui->finishPage->showAnswerFigures(i, text, spoken);
    }
}

// The check reads Answer1.wav on a worker thread against the task 1 text of
// the variant, from the moment the file is complete through the rest of the
// exam; its figures go on the finish page and into the attempt's summary.
void MainWindow::startReadingCheck()
{
    m_readingJob.reset();
    m_readingReport.reset();
    m_readingPercent = 0;
    AttemptKeeping::AlignerFactory aligner = services().attempts.readingAligner();
    if (!aligner || m_readingText.trimmed().isEmpty() || m_state.recDir().isEmpty())
        return; // no recogniser in this build, or nothing to read aloud in this variant
    m_readingJob = std::make_unique<vemlo::reading::ReadingCheckJob>(std::move(aligner));
    connect(m_readingJob.get(), &vemlo::reading::ReadingCheckJob::progress, this, [this](int percent) {
        m_readingPercent = percent;
        if (m_readingOnPage)
            ui->finishPage->readingCheck()->showLine(vemlo::reading::readingProgressRu(percent));
    });
    connect(m_readingJob.get(), &vemlo::reading::ReadingCheckJob::finished, this,
            [this](const vemlo::reading::ReadingReport &report) {
                if (m_readingOnPage)
                    showReadingCheck(report);
                else
                    m_readingReport = std::make_unique<vemlo::reading::ReadingReport>(report);
            });
    m_readingJob->start(m_readingText, m_state.recDir() + QStringLiteral("Answer1.wav"));
}

// The finish page shows the result kept from the exam at once, else the
// progress of the check still under way (started now when answer 1 was not
// complete before).
void MainWindow::showReadingCheckOnFinish()
{
    m_readingHtml.clear();
    ui->finishPage->readingCheck()->clear();
    m_readingOnPage = true;
    if (m_readingReport) {
        const std::unique_ptr<vemlo::reading::ReadingReport> report = std::move(m_readingReport);
        showReadingCheck(*report);
        return;
    }
    if (!m_readingJob)
        startReadingCheck();
    if (m_readingJob)
        ui->finishPage->readingCheck()->showLine(vemlo::reading::readingProgressRu(m_readingPercent));
}

void MainWindow::stopReadingCheck()
{
    m_readingJob.reset(); // cancels; a result still on its way is dropped
    m_readingReport.reset();
    m_readingPercent = 0;
    m_readingOnPage = false;
}

void MainWindow::clearReadingCheck()
{
    stopReadingCheck();
    m_readingHtml.clear();
    ui->finishPage->readingCheck()->clear();
}

bool MainWindow::readingCheckRunning() const
{
    return m_readingJob && m_readingJob->isRunning();
}

void MainWindow::showReadingCheck(const vemlo::reading::ReadingReport &report)
{
    const QString text = vemlo::reading::readingSummaryLinesRu(report).join(QStringLiteral(" · "));
    ui->finishPage->readingCheck()->showLine(text);
    if (report.ok() && !report.words.isEmpty()) {
        m_readingHtml = vemlo::reading::markedTextHtml(m_readingText, report);
        ui->finishPage->readingCheck()->showTextButton();
    }
    if (report.status == vemlo::reading::ReadingReport::Status::Cancelled)
        return;
    QString error;
    if (!m_feedback.addSection(vemlo::reading::readingSummarySection(report), &error) && !error.isEmpty())
        ui->finishPage->showBundleLine(error);
}

void MainWindow::showReadingText()
{
    if (m_readingHtml.isEmpty())
        return;
    auto *d = new QDialog(this);
    d->setObjectName(QStringLiteral("ReadingTextDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(QStringLiteral("Чтение вслух: текст задания 1"));
    auto *v = new QVBoxLayout(d);
    v->addWidget(named(textLabel(QStringLiteral("Подчёркнуты красным слова, которых проверка не услышала; "
                                                "серым — слова, которые она не проверяет."),
                                 12),
                       "ReadingTextLegend"));
    auto *view = named(new QTextBrowser, "ReadingTextView", QStringLiteral("Текст задания 1 с отметками"));
    view->setHtml(QStringLiteral("<p style=\"font-size:16px\">%1</p>").arg(m_readingHtml));
    v->addWidget(view, 1);
    auto *close = new QPushButton(QStringLiteral("Закрыть"));
    named(close, "ReadingTextClose", QStringLiteral("Закрыть текст задания 1"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, d, &QDialog::reject);
    v->addWidget(close, 0, Qt::AlignRight);
    d->resize(640, 420);
    d->open();
}

void MainWindow::saveBundle()
{
    if (m_state.recDir().isEmpty())
        return;
    const QString path = SaveAttemptBundle(this, m_state.recDir(), *m_dialogs, services().attempts);
    if (!path.isEmpty())
        ui->finishPage->showBundleLine(QStringLiteral("Сохранено: %1").arg(QDir::toNativeSeparators(path)));
}

void MainWindow::saveRecordsBundle()
{
    const QString path = SaveChosenAttemptBundle(this, RecordsRoot(m_state.prDataDir()), *m_dialogs, services().attempts);
    if (path.isEmpty())
        return;
    const QString text = QStringLiteral("Ответы сохранены в файл «%1».").arg(QDir::toNativeSeparators(path));
    m_dialogs->info(this, QString::fromUtf8(kBundleCaption), text);
}

void MainWindow::returnToStart()
{
    refreshMusicPlay();
    if (m_state.musicPlay()) {
        m_state.setMusicPlay(false);
        m_exam->cancel(); // the exam clock is at rest after the finish already
        services().audio.stopAnswerPlayback();
    }
    ui->finishPage->clearAnswerFigures();
    clearReadingCheck();
    ui->finishPage->showBundleLine(QString());
    ui->startPage->clearIdentity();
    ui->header->showExamClock(false);
    ui->header->setTitle(QStringLiteral("Добро пожаловать в станцию записи ответов VemloЕГЭ"));
    goPage(PageStart);
}
