// The finish page (20): the length of each answer, playback, the reading
// check of answer 1, "Завершить".
#include "MainUi.h"

#include "BundleSaving.h"
#include "Records.h"

#include "ExamEngine.h"
#include "ReadingCheckJob.h"
#include "ReadingSummary.h"

#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <exception>

using namespace shellui;

void MainWindow::buildFinishPage()
{
    {
        QVBoxLayout *v = ui->pageLayout[PageFinish];
        ui->finishTitle = textLabel(QStringLiteral("Поздравляем! Тестирование закончено."), 18, true);
        ui->finishTitle->setObjectName(QStringLiteral("Label89"));
        v->addWidget(ui->finishTitle);
        ui->rowsArea = new QWidget;
        ui->rowsArea->setObjectName(QStringLiteral("AnswerRowsArea"));
        auto *rl = new QVBoxLayout(ui->rowsArea);
        rl->setContentsMargins(0, 0, 0, 0);
        ui->rowsPlaceholder = new QWidget;
        auto *grid = new QGridLayout(ui->rowsPlaceholder);
        for (int i = 0; i < 4; ++i) {
            grid->addWidget(textLabel(QStringLiteral("Ответ %1").arg(i + 1), 14), i, 0);
            auto *l = named(new QLabel(QStringLiteral("00:00")), qPrintable(QStringLiteral("Label%1").arg(90 + i)),
                            QStringLiteral("Длительность ответа %1").arg(i + 1));
            QPalette gp = l->palette();
            gp.setColor(QPalette::WindowText, Qt::gray);
            l->setPalette(gp);
            grid->addWidget(l, i, 1);
        }
        rl->addWidget(ui->rowsPlaceholder);
        v->addWidget(ui->rowsArea, 1);
        // what each answer held, in one short line per answer
        auto *figures = new QVBoxLayout;
        figures->setSpacing(0);
        for (int i = 0; i < 4; ++i) {
            ui->answerFigures[i] = named(textLabel(QString(), 12), qPrintable(QStringLiteral("AnswerFigures%1").arg(i + 1)));
            ui->answerFigures[i]->setStyleSheet(QStringLiteral("color: #404040;"));
            figures->addWidget(ui->answerFigures[i]);
        }
        v->addLayout(figures);
        // the reading-aloud check of answer 1: progress, then its figures
        ui->readingPanel = new QWidget;
        ui->readingPanel->setObjectName(QStringLiteral("ReadingPanel"));
        auto *reading = new QHBoxLayout(ui->readingPanel);
        reading->setContentsMargins(0, 0, 0, 0);
        ui->readingLine = named(textLabel(QString(), 12), "ReadingCheckLine");
        ui->readingLine->setWordWrap(true);
        ui->readingLine->setStyleSheet(QStringLiteral("color: #404040;"));
        reading->addWidget(ui->readingLine, 1);
        ui->readingTextButton = new QPushButton(QStringLiteral("Текст с отметками…"));
        named(ui->readingTextButton, "ReadingTextButton",
              QStringLiteral("Показать текст задания 1 с неуслышанными словами"));
        reading->addWidget(ui->readingTextButton, 0, Qt::AlignTop);
        ui->readingPanel->hide();
        v->addWidget(ui->readingPanel);
        connect(ui->readingTextButton, &QPushButton::clicked, this, &MainWindow::ShowReadingTextClick);
        ui->finishLine = textLabel(QStringLiteral("Вы можете прослушать свои ответы."), 14);
        ui->finishLine->setObjectName(QStringLiteral("Label94"));
        v->addWidget(ui->finishLine);
        auto *buttons = new QHBoxLayout;
        ui->bundleLine = named(textLabel(QString(), 12), "BundleLine");
        ui->bundleLine->setWordWrap(true);
        buttons->addWidget(ui->bundleLine, 1);
        auto *save = new QPushButton(QStringLiteral("Сохранить для учителя…"));
        named(save, "SaveBundleButton", save->text());
        buttons->addWidget(save);
        auto *b = new QPushButton(QStringLiteral("Завершить"));
        named(b, "Button20", b->text());
        buttons->addWidget(b);
        v->addLayout(buttons);
        // "Завершить" stays first in the focus chain, as before the save button came
        setTabOrder(b, save);
        connect(save, &QPushButton::clicked, this, &MainWindow::SaveBundleClick);
        connect(b, &QPushButton::clicked, this, &MainWindow::Button20Click);
    }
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
        if (QLabel *l = ui->pages[PageFinish]->findChild<QLabel *>(QStringLiteral("Label%1").arg(90 + i)))
            l->setText(text);
    }
}

void MainWindow::showAnswerFigures(const AttemptSummary &summary)
{
    for (int i = 0; i < 4; ++i) {
        QLabel *l = ui->answerFigures[i];
        if (i >= summary.answers.size()) {
            l->clear();
            continue;
        }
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
        l->setText(text);
        l->setAccessibleName(spoken);
    }
}

// The check reads Answer1.wav on a worker thread against the task 1 text of
// the variant; its figures go on the page and into the attempt's summary.
void MainWindow::startReadingCheck()
{
    clearReadingCheck();
    AttemptKeeping::AlignerFactory aligner = services().attempts.readingAligner();
    if (!aligner || m_readingText.trimmed().isEmpty() || m_state.recDir().isEmpty())
        return; // no recogniser in this build, or nothing to read aloud in this variant
    m_readingJob = std::make_unique<vemlo::reading::ReadingCheckJob>(std::move(aligner));
    connect(m_readingJob.get(), &vemlo::reading::ReadingCheckJob::progress, this, [this](int percent) {
        ui->readingLine->setText(vemlo::reading::readingProgressRu(percent));
        ui->readingLine->setAccessibleName(ui->readingLine->text());
    });
    connect(m_readingJob.get(), &vemlo::reading::ReadingCheckJob::finished, this,
            [this](const vemlo::reading::ReadingReport &report) { showReadingCheck(report); });
    ui->readingLine->setText(vemlo::reading::readingProgressRu(0));
    ui->readingLine->setAccessibleName(ui->readingLine->text());
    ui->readingPanel->show();
    m_readingJob->start(m_readingText, m_state.recDir() + QStringLiteral("Answer1.wav"));
}

void MainWindow::stopReadingCheck()
{
    m_readingJob.reset(); // cancels; a result still on its way is dropped
}

void MainWindow::clearReadingCheck()
{
    stopReadingCheck();
    m_readingHtml.clear();
    ui->readingLine->clear();
    ui->readingLine->setAccessibleName(QString());
    ui->readingTextButton->hide();
    ui->readingPanel->hide();
}

bool MainWindow::readingCheckRunning() const
{
    return m_readingJob && m_readingJob->isRunning();
}

void MainWindow::showReadingCheck(const vemlo::reading::ReadingReport &report)
{
    const QString text = vemlo::reading::readingSummaryLinesRu(report).join(QStringLiteral(" · "));
    ui->readingLine->setText(text);
    ui->readingLine->setAccessibleName(text);
    if (report.ok() && !report.words.isEmpty()) {
        m_readingHtml = vemlo::reading::markedTextHtml(m_readingText, report);
        ui->readingTextButton->show();
    }
    if (report.status == vemlo::reading::ReadingReport::Status::Cancelled)
        return;
    QString error;
    if (!m_feedback.addSection(vemlo::reading::readingSummarySection(report), &error) && !error.isEmpty())
        ui->bundleLine->setText(error);
}

void MainWindow::ShowReadingTextClick()
{
    if (m_readingHtml.isEmpty())
        return;
    auto *d = new QDialog(this);
    d->setObjectName(QStringLiteral("ReadingTextDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(QStringLiteral("Чтение вслух: текст задания 1"));
    auto *v = new QVBoxLayout(d);
    v->addWidget(named(textLabel(QStringLiteral("Подчёркнуты красным слова, которых проверка не услышала; "
                                                "серым — слова, которые она не проверяет."), 12),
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

void MainWindow::SaveBundleClick()
{
    if (m_state.recDir().isEmpty())
        return;
    const QString path = SaveAttemptBundle(this, m_state.recDir(), *m_dialogs, services().attempts);
    if (!path.isEmpty())
        ui->bundleLine->setText(QStringLiteral("Сохранено: %1").arg(QDir::toNativeSeparators(path)));
}

void MainWindow::SaveRecordsBundleClick()
{
    const QString path =
        SaveChosenAttemptBundle(this, RecordsRoot(m_state.prDataDir()), *m_dialogs, services().attempts);
    if (path.isEmpty())
        return;
    const QString text = QStringLiteral("Ответы сохранены в файл «%1».").arg(QDir::toNativeSeparators(path));
    m_dialogs->info(this, QString::fromUtf8(kBundleCaption), text);
}

void MainWindow::Button20Click()
{
    refreshMusicPlay();
    if (m_state.musicPlay()) {
        m_state.setMusicPlay(false);
        m_exam->cancel(); // the exam clock is at rest after the finish already
        services().audio.stopAnswerPlayback();
    }
    for (QLabel *l : ui->answerFigures)
        l->clear();
    clearReadingCheck();
    ui->bundleLine->clear();
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    Button5->setEnabled(false);
    Image33->hide();
    Label119->hide();
    Label120->hide();
    Label118->setText(QStringLiteral("Добро пожаловать в станцию записи ответов VemloЕГЭ"));
    goPage(PageStart);
}
