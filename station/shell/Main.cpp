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

namespace shellui {

QLabel *textLabel(const QString &text, int px, bool bold, bool underline)
{
    // No fixed accessible name: a label reads out its current text, and Qt
    // tells assistive technologies when it changes.
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    QFont f = l->font();
    if (px > 0)
        f.setPixelSize(px);
    f.setBold(bold);
    f.setUnderline(underline);
    l->setFont(f);
    return l;
}

QLabel *pictureLabel(const char *name, QSize size, const QString &what)
{
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setAccessibleName(what);
    l->setFixedSize(size);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Box);
    l->setScaledContents(false);
    return l;
}

QSize pictureArea(QSize label)
{
    return label - QSize(2, 2);
}

QPixmap fittedPixmap(const QImage &img, QSize area)
{
    const bool fits = img.width() <= area.width() && img.height() <= area.height()
        && (img.width() == area.width() || img.height() == area.height());
    return QPixmap::fromImage(fits ? img : img.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void setPicture(QLabel *l, const QImage &img)
{
    if (img.isNull())
        return; // the page keeps what it showed before
    l->setPixmap(fittedPixmap(img, pictureArea(l->size())));
    l->setProperty("imageKey", img.cacheKey());
}

void PictureSetter::operator()(QLabel *l, const QImage &img)
{
    if (img.isNull())
        return;
    const auto key = qMakePair(img.cacheKey(), pictureArea(l->size()));
    auto it = m_made.find(key);
    if (it == m_made.end())
        it = m_made.insert(key, fittedPixmap(img, key.second));
    l->setPixmap(*it);
    l->setProperty("imageKey", img.cacheKey());
}

QPushButton *addButton(QLayout *l, const char *name, const QString &text)
{
    auto *b = new QPushButton(text);
    named(b, name, text);
    l->addWidget(b);
    return b;
}

std::pair<QPushButton *, QPushButton *> navRow(QVBoxLayout *v, const char *backName, const char *nextName)
{
    auto *h = new QHBoxLayout;
    h->addStretch(1);
    QPushButton *back = nullptr;
    if (backName)
        back = addButton(h, backName, QString::fromUtf8(kBackText));
    QPushButton *next = addButton(h, nextName, QString::fromUtf8(kNextText));
    v->addLayout(h);
    return std::make_pair(back, next);
}

} // namespace shellui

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
    m_clockImage->hide();
    m_preparationTime->hide();
    m_answerTime->hide();
    m_headerTitle->setText(QString::fromUtf8(kWelcomeTitle));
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

    auto *panel = new QFrame(canvas);
    ui->header = panel;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    panel->setAccessibleName(QStringLiteral("Заголовок"));
    // The white header keeps dark text under any palette (a dark desktop
    // theme would otherwise draw white on white).
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    panel->setPalette(pal);
    panel->setFixedSize(824, 50);
    auto *hl = new QHBoxLayout(panel);
    hl->setContentsMargins(10, 4, 10, 4);
    m_headerTitle = named(new QLabel, "Label118");
    QFont tf = m_headerTitle->font();
    tf.setPixelSize(21);
    m_headerTitle->setFont(tf);
    m_clockImage = named(new QLabel, "Image33", QStringLiteral("Часы"));
    m_preparationTime = named(new QLabel, "Label119");
    m_answerTime = named(new QLabel, "Label120");
    QFont df = m_preparationTime->font();
    df.setPixelSize(16);
    m_preparationTime->setFont(df);
    m_answerTime->setFont(df);
    hl->addWidget(m_headerTitle, 1);
    hl->addWidget(m_clockImage);
    hl->addWidget(m_preparationTime);
    hl->addSpacing(12);
    hl->addWidget(m_answerTime);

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
    m_clockImage->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24, 24));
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

namespace {

// Calls back once, right after the window's first paint: the paint follows
// the first expose at once, so a zero timer queued then runs after it. A
// window that is never exposed (started minimised) goes on after a second.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWindow *window, QObject *receiver, std::function<void()> then)
        : QObject(receiver), m_then(std::move(then))
    {
        window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() == QEvent::Expose && static_cast<QWindow *>(obj)->isExposed()) {
            obj->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { fire(); });
        }
        return false;
    }

private:
    void fire()
    {
        if (!m_then)
            return;
        const auto then = std::move(m_then);
        m_then = nullptr;
        deleteLater();
        then();
    }
    std::function<void()> m_then;
};

} // namespace

void MainWindow::showEvent(QShowEvent *)
{
    if (m_shown)
        return;
    m_shown = true;
    // the start-up sequence runs once the window is on screen and painted
    if (QWindow *w = windowHandle())
        new FirstPaintWatch(w, this, [this] { runStartup(); });
    else
        QTimer::singleShot(0, this, &MainWindow::runStartup);
}

void MainWindow::runStartup()
{
    buildOtherPages();
    if (!parts()) {
        // the factory has told why; the station stays disabled until it ends
        setEnabled(false);
        emit startupFinished();
        return;
    }
    const StationServices sv = services();
    // 1
    sv.sound.clearDeviceLists();
    // 2 and 3, with their own messages
    if (!sv.sound.initSoundDevices()) {
        emit startupFinished();
        return;
    }
    // 4
    try {
        sv.sound.startLevelMeter();
    } catch (const std::exception &e) {
        errorBox(QString::fromUtf8(kMainCaption), QString::fromUtf8(e.what()));
        emit startupFinished();
        return;
    }
    // 5
    sv.content.prefillNetDialog();
    // 6: the loading window fills the list, enables the window and focuses
    // the surname
    setEnabled(false);
    sv.content.startLoading();
    // 7
    if (sv.content.autoUpdateCheck())
        sv.content.checkUpdates(true);
    emit startupFinished();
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

void MainWindow::closeEvent(QCloseEvent *ev)
{
    // cancel of a running attempt
    if (m_state.startTest()) {
        if (!askBox(QStringLiteral("Подтверждение выхода из программы"),
                    QStringLiteral("Вы действительно хотите отменить тестирование?"))) {
            ev->ignore();
            return;
        }
        // The exam clock keeps running while the box is open: when the exam
        // finished meanwhile, its answers are complete and stay on disk.
        if (m_state.startTest()) {
            m_exam->cancel(); // stops the clock and the answer being recorded
            if (m_state.musicPlay())
                services().audio.stopMelody();
            m_state.setMusicPlay(false);
            m_state.setStartTest(false);
            const QString dir = WithoutTrailingSlash(m_state.recDir());
            // only ever the attempt's own folder inside the records tree
            if (!dir.isEmpty() && dir.startsWith(RecordsRoot(m_state.prDataDir()) + QLatin1Char('/')))
                MyRemoveDir(dir);
        }
    }
    ev->accept();
    shutDown();
}

void MainWindow::shutDown()
{
    if (m_closed)
        return;
    m_closed = true;
    stopReadingCheck();
    m_exam->cancel();
    if (!m_parts)
        return; // nothing was started
    const StationServices sv = m_parts->services();
    sv.sound.stopLevelMeter();
    sv.variants.closePackList();
}

// ---------------------------------------------------------------- wizard

void MainWindow::goPage(int index)
{
    if (index != PageFinish)
        stopReadingCheck(); // the check belongs to the finish page in view
    m_pageStack->setCurrentIndex(index);
}

// "Далее >>" is enabled once the three texts are filled (a blank one is not)
// and the list has a variant; while disabled it says what is missing.
void MainWindow::updateNextRule()
{
    ui->startPage->setNextHint(NextButtonHint(surnameEdit()->text(), firstNameEdit()->text(),
                                              classEdit()->text(), variantList()->count()));
}

void MainWindow::goNext()
{
    if (!parts() || !services().sound.soundFailed()) {
        goPage(PageSound);
        return;
    }
    errorBox(QStringLiteral("Ошибка инициализации звуковых устройств"),
             QStringLiteral("Возникла проблема с подключением к устройству ввода или вывода звука. Проверьте "
                            "корректность подключения микрофона и устройства вывода звука, правильность "
                            "установки их драйверов, затем перезапустите эту программу."));
    close();
    emit exitRequested(1);
}

// Before the first exam the records folder is made, so that the file browser
// shows it empty; a folder that cannot be made or shown gets an error box.
void MainWindow::openRecords()
{
    const QString folder = RecordsRoot(m_state.prDataDir());
    const QUrl url = QUrl::fromLocalFile(folder);
    QString why;
    if (!QDir().mkpath(folder))
        why = QStringLiteral("Папку не удалось создать.");
    else if (!m_dialogs->openUrl(url))
        // the desktop found no program for folders (xdg-open and a file manager)
        why = QStringLiteral("Не найдена программа для просмотра папок (файловый менеджер).");
    if (!why.isEmpty())
        errorBox(
            QStringLiteral("Записи ответов"),
            QStringLiteral("Не удалось открыть папку: %1\n%2").arg(QDir::toNativeSeparators(folder), why));
}

bool MainWindow::askBox(const QString &title, const QString &text)
{
    return m_dialogs->ask(this, title, text);
}

void MainWindow::errorBox(const QString &title, const QString &text)
{
    m_dialogs->error(this, title, text);
}


void MainWindow::ToggleMelody()
{
    if (!m_state.startTest() || m_music == 0)
        return;
    refreshMusicPlay();
    if (m_state.musicPlay()) {
        services().audio.stopMelody();
        m_state.setMusicPlay(false);
    } else {
        const QString file = m_state.rootDir() + QStringLiteral("Music/%1.mp3").arg(m_music);
        m_state.setMusicPlay(services().audio.startMelody(file));
    }
}

void MainWindow::refreshMusicPlay()
{
    // the playback pages own the shared player: their flag is the truth
    m_state.setMusicPlay(services().audio.musicPlaying());
}

void MainWindow::stopMelodyPreview()
{
    refreshMusicPlay();
    if (!m_state.musicPlay())
        return;
    services().audio.stopPreview();
    m_state.setMusicPlay(false);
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
