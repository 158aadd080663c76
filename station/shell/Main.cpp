#include "MainUi.h"

#include "ExamClock.h"
#include "ExamEngine.h"
#include "ExamPage.h"
#include "ExamProfile.h"

#include "FileOps.h"
#include "IdentityFields.h"
#include "Param.h"
#include "PathRules.h"
#include "ReadingCheckJob.h"
#include "Records.h"
#include "StationFont.h"
#include "StationHeader.h"
#include "WidgetDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <exception>

namespace {

const char *const kCaptions[PageCount] = {
    "Старт", "Звук", "Музыка", "StartTest", "Instr", "Ин-яЗд1", "Ин-я Зд2", "ИнЗд3", "ИнЗд4",
    "ИнЗакл", "PreStart", "Task1Prep", "Task1Rec", "Task2Prep", "Task2Rec", "Task3Prep",
    "Task3Rec", "T3Prep1pic", "T3RecFullPic", "Task4Prep", "Finish", "Task4Rec", "Interview"};

const char *const kSheetNames[PageCount] = {
    "TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4", "TabSheet5", "TabSheet6", "TabSheet7",
    "TabSheet8", "TabSheet9", "TabSheet10", "TabSheet11", "TabSheet12", "TabSheet13",
    "TabSheet14", "TabSheet15", "TabSheet16", "TabSheet17", "TabSheet21", "T3RecFullPic",
    "TabSheet18", "TabSheet20", "TabSheet19", "InterviewSheet"};

const char *const kWelcomeTitle = "Добро пожаловать в станцию записи ответов VemloЕГЭ English Персональный";

// The pages' designed size, and the least the window may be made: small
// enough for any screen, the rest is reached by scrolling.
constexpr QSize kDesignedPageSize(819, 547);
constexpr QSize kMinimumWindowSize(320, 240);

// Holds the page stack and the header over it at their designed size,
// centred when the window is larger (integer division truncates toward zero).
class PageCanvas : public QWidget {
public:
    PageCanvas() { setMinimumSize(kDesignedPageSize); }
    void centre(QWidget *pages, QWidget *header)
    {
        m_pages = pages;
        m_header = header;
        place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        if (!m_pages)
            return;
        const QPoint at((width() - m_pages->width()) / 2, (height() - m_pages->height()) / 2);
        m_pages->move(at);
        m_header->move(at);
    }
    QWidget *m_pages = nullptr, *m_header = nullptr;
};

} // namespace

QSize StationWindowSize(QSize available)
{
    if (!available.isValid() || available.isEmpty())
        return kDesignedPageSize;
    return kDesignedPageSize.boundedTo(available).expandedTo(kMinimumWindowSize);
}

using namespace shellui;

QString LoadStationFont()
{
    return StationFontFamily();
}

namespace {

// Sized texts are made before they have a parent: they get the station face.
void giveStationFace(QWidget *root)
{
    const QString family = LoadStationFont();
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (w->testAttribute(Qt::WA_SetFont)) {
            QFont wf = w->font();
            wf.setFamily(family);
            w->setFont(wf);
        }
    }
}

} // namespace

MainWindow::MainWindow(StationPartsFactory &parts, StationDialogs *dialogs, const QString &prDataDir,
                       const QString &tmpDir, QWidget *parent, PageBuilding building)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui>()), m_factory(parts)
{
    if (!dialogs) {
        m_ownDialogs = std::make_unique<WidgetDialogs>();
        dialogs = m_ownDialogs.get();
    }
    m_dialogs = dialogs;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kMainCaption));
    setAccessibleName(QString::fromUtf8(kMainCaption));
    QFont f(LoadStationFont());
    f.setPointSize(8);
    setFont(f);

    m_state.setPrDataDir(prDataDir.isEmpty() ? DefaultPrDataDir() : prDataDir);
    if (tmpDir.isEmpty()) {
        // a private 0700 folder, never the shared temporary root itself
        ui->tmpDir = new QTemporaryDir(StationTempDirPattern());
        m_state.setTmp(ui->tmpDir->isValid() ? ui->tmpDir->path() + QLatin1Char('/') : QString());
    } else {
        m_state.setTmp(WithTrailingSlash(tmpDir));
    }

    m_exam = new ExamEngine(new TimerExamClock(tickInterval()), this);
    m_exam->setObjectName(QStringLiteral("ExamEngine"));

    buildUi();
    if (building == PageBuilding::AllPages)
        buildOtherPages();
    connectExam();
    readSettings();
    qApp->installEventFilter(this);
}

QString MainWindow::StationTempDirPattern()
{
    return QDir::tempPath() + QStringLiteral("/VemloEGE-XXXXXX");
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    if (!m_closed)
        shutDown();
    // an answer still being completed is finished while the window that
    // takes its figures is whole
    finishAnswers();
    // The parts' panels and windows are the window's children: they go
    // before the parts (the sound system they use) do.
    QList<QPointer<QObject>> children;
    for (QObject *child : QObject::children())
        children << child;
    for (const QPointer<QObject> &child : children)
        delete child.data();
    m_parts.reset();
    delete ui->tmpDir; // removes the private temporary folder
}

int MainWindow::tickInterval()
{
    return TimerExamClock::defaultTickMs();
}

void MainWindow::setExamClock(ExamClock *clock)
{
    m_exam->setClock(clock);
}

QString MainWindow::levelGaugeOnPage(int pageIndex) const
{
    const ExamPage *p = examPage(pageIndex);
    return p ? p->levelGaugeName() : QString();
}

QLabel *MainWindow::headerTitle() const
{
    return ui->header->titleLabel();
}
QLabel *MainWindow::clockImage() const
{
    return ui->header->clockLabel();
}
QLabel *MainWindow::preparationTime() const
{
    return ui->header->preparationLabel();
}
QLabel *MainWindow::answerTime() const
{
    return ui->header->answerLabel();
}

QLabel *MainWindow::statusNote(int pageIndex) const
{
    const ExamPage *p = examPage(pageIndex);
    return p ? p->statusNote() : nullptr;
}

QString MainWindow::dataDir() const
{
    return m_state.dataDir();
}
QString MainWindow::settingsFile() const
{
    return m_state.settingsFile();
}
int MainWindow::currentPage() const
{
    return m_pageStack->currentIndex();
}

StationParts *MainWindow::parts()
{
    if (!m_partsBuilt) {
        m_partsBuilt = true;
        buildOtherPages(); // the parts place their panels into the pages
        m_parts = m_factory.build(*this);
    }
    return m_parts.get();
}

StationServices MainWindow::services()
{
    return parts()->services();
}

void MainWindow::finishAnswers()
{
    if (m_parts)
        m_parts->finishAnswers();
}
QWidget *MainWindow::page(int index) const { return index >= 0 && index < PageCount ? ui->pages[index] : nullptr; }
QString MainWindow::pageCaption(int index)
{
    return index >= 0 && index < PageCount ? QString::fromUtf8(kCaptions[index]) : QString();
}

void MainWindow::readSettings()
{
    m_state.setStartTest(false);
    const IniDocument settings(settingsFile());
    const QString root = WithForwardSlashes(
        settings.readString(QStringLiteral("options"), QStringLiteral("RootDir"), dataDir()));
    // the separator at the end always, also after an empty setting
    m_state.setRootDir(root.isEmpty() ? QStringLiteral("/") : WithTrailingSlash(root));
    m_state.setMusicPlay(false);
    ui->header->showExamClock(false);
    ui->header->setTitle(QString::fromUtf8(kWelcomeTitle));
    goPage(PageStart);
}

// ---------------------------------------------------------------- UI

// The window: its frame and the start page; the other pages, made empty in
// their index order and then filled, follow the first paint.
void MainWindow::buildUi()
{
    // The pages keep their designed size on a canvas that fills the window;
    // a window smaller than that (a small screen, large scaling) scrolls.
    auto *canvas = new PageCanvas;
    auto *scroll = named(new QScrollArea, "PageScroll", QStringLiteral("Страница"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // focus goes to the controls
    // the control with the focus is in view, however it got there (Tab, a
    // page that focuses its button)
    connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget *, QWidget *now) {
        if (now && scroll->widget()->isAncestorOf(now))
            scroll->ensureWidgetVisible(now);
    });
    scroll->setWidgetResizable(true);
    scroll->setWidget(canvas);
    scroll->horizontalScrollBar()->setAccessibleName(QStringLiteral("Прокрутка страницы по горизонтали"));
    scroll->verticalScrollBar()->setAccessibleName(QStringLiteral("Прокрутка страницы по вертикали"));
    auto *windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(scroll);
    setMinimumSize(kMinimumWindowSize);
    resize(kDesignedPageSize);

    m_pageStack = new QStackedWidget(canvas);
    m_pageStack->setObjectName(QStringLiteral("PageControl1"));
    m_pageStack->setFixedSize(kDesignedPageSize);

    auto *panel = new StationHeader(canvas);
    ui->header = panel;

    // the other pages' frames come with their content, after the first paint
    buildStartPage();
    giveStationFace(panel);
    giveStationFace(ui->pages[PageStart]);
    panel->raise();
    canvas->centre(m_pageStack, panel);
}

void MainWindow::makePage(int index, QWidget *w)
{
    if (!w)
        w = new QWidget;
    w->setObjectName(QLatin1String(kSheetNames[index]));
    w->setProperty("caption", pageCaption(index));
    w->setAccessibleName(pageCaption(index));
    ui->pages[index] = w;
    m_pageStack->insertWidget(index, w); // made in index order: each goes last
    auto *v = qobject_cast<QVBoxLayout *>(w->layout());
    if (!v)
        v = new QVBoxLayout(w);
    v->setContentsMargins(kPageMargins); // the header lies over the top
    ui->pageLayout[index] = v;
}

void MainWindow::buildOtherPages()
{
    if (m_otherPagesBuilt)
        return;
    m_otherPagesBuilt = true;
    for (int i = 0; i < PageCount; ++i)
        if (i != PageStart)
            makePage(i, newPageOf(i));
    ui->startPage->showIcons(style());
    // the exam's clock in the header, hidden until an exam starts
    ui->header->setClockPicture(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24, 24));
    connectWizardPages();
    connectFinishPage();
    for (int i = 0; i < PageCount; ++i)
        if (i != PageStart)
            giveStationFace(ui->pages[i]);
}

void MainWindow::setSoundPanel(QWidget *panel)
{
    ui->soundPage->setDevicePanel(panel);
}

void MainWindow::setMelodyPanel(QWidget *panel)
{
    ui->melodyPage->setMelodyPanel(panel);
}

void MainWindow::setAnswerRowsPanel(QWidget *panel)
{
    ui->finishPage->setAnswerRowsPanel(panel);
}

QProgressBar *MainWindow::gauge(const QString &name) const
{
    // a dialog owned by a page (the sound check) has gauges of its own
    for (QProgressBar *g : findChildren<QProgressBar *>(name))
        if (g->window() == this)
            return g;
    return nullptr;
}

void MainWindow::showLevel(const QString &gaugeName, int level)
{
    if (QProgressBar *g = gauge(gaugeName))
        g->setValue(qBound(g->minimum(), level, g->maximum()));
}

// ---------------------------------------------------------------- window events

void MainWindow::changeEvent(QEvent *ev)
{
    // the loading window may fill the lists just after it enables the window
    if (ev->type() == QEvent::EnabledChange && isEnabled() && ui && ui->startPage)
        QTimer::singleShot(0, this, [this] { updateSelectedFormat(); });
    QWidget::changeEvent(ev);
}

bool MainWindow::eventFilter(QObject *obj, QEvent *ev)
{
    // Every key press of the application reaches its top-level window first;
    // that is where the space bar is seen once. The event goes on unchanged.
    if (ev->type() == QEvent::KeyPress && obj->isWindowType()
        && static_cast<QKeyEvent *>(ev)->key() == Qt::Key_Space)
        ToggleMelody();
    return QWidget::eventFilter(obj, ev);
}

// ---------------------------------------------------------------- wizard

void MainWindow::goPage(int index)
{
    if (index != PageFinish && m_readingOnPage)
        stopReadingCheck(); // leaving the finish page ends its check
    m_pageStack->setCurrentIndex(index);
}

bool MainWindow::askBox(const QString &title, const QString &text)
{
    return m_dialogs->ask(this, title, text);
}

void MainWindow::errorBox(const QString &title, const QString &text)
{
    m_dialogs->error(this, title, text);
}
