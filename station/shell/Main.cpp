#include "Main.h"

#include "FileOps.h"
#include "Param.h"
#include "Records.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

const char *const kCaptions[PageCount] = {
    "Старт", "Звук", "Музыка", "StartTest", "Instr", "Ин-яЗд1", "Ин-я Зд2", "ИнЗд3", "ИнЗд4",
    "ИнЗакл", "PreStart", "Task1Prep", "Task1Rec", "Task2Prep", "Task2Rec", "Task3Prep",
    "Task3Rec", "T3Prep1pic", "T3RecFullPic", "Task4Prep", "Finish", "Task4Rec"};

const char *const kSheetNames[PageCount] = {
    "TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4", "TabSheet5", "TabSheet6", "TabSheet7",
    "TabSheet8", "TabSheet9", "TabSheet10", "TabSheet11", "TabSheet12", "TabSheet13",
    "TabSheet14", "TabSheet15", "TabSheet16", "TabSheet17", "TabSheet21", "T3RecFullPic",
    "TabSheet18", "TabSheet20", "TabSheet19"};

// phase n (1..8): length in seconds and the page it runs on
const int kPhaseLength[9] = {0, 90, 90, 90, 102, 90, 120, 90, 120};
const int kPhasePage[9] = {0, PageTask1Prep, PageTask1Rec, PageTask2Prep, PageTask2Rec,
                           PageTask3Prep, PageTask3Rec, PageTask4Prep, PageTask4Rec};

const char *const kWelcomeTitle = "Добро пожаловать в станцию записи ответов VemloЕГЭ English Персональный";
const char *const kNextText = "Далее >>";
const char *const kBackText = "<< Назад";

QString mmss(int r)
{
    return QStringLiteral("%1:%2").arg(r / 60, 2, 10, QLatin1Char('0')).arg(r % 60, 2, 10, QLatin1Char('0'));
}

// accessible name = visible text or hint
template <typename W> W *named(W *w, const char *objectName, const QString &access = QString())
{
    w->setObjectName(QLatin1String(objectName));
    if (!access.isEmpty())
        w->setAccessibleName(access);
    return w;
}

QLabel *textLabel(const QString &text, int px = 0, bool bold = false, bool underline = false)
{
    auto *l = new QLabel(text);
    l->setAccessibleName(text);
    l->setWordWrap(true);
    QFont f = l->font();
    if (px > 0)
        f.setPixelSize(px);
    f.setBold(bold);
    f.setUnderline(underline);
    l->setFont(f);
    return l;
}

QLabel *pictureLabel(const char *name, QSize size)
{
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setAccessibleName(QStringLiteral("Picture"));
    l->setFixedSize(size);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Box);
    l->setScaledContents(false);
    return l;
}

void setPicture(QLabel *l, const QImage &img)
{
    if (img.isNull())
        return; // the page keeps what it showed before
    l->setPixmap(QPixmap::fromImage(img).scaled(l->size() - QSize(2, 2), Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation));
    l->setProperty("imageKey", img.cacheKey());
}

} // namespace

QString LoadStationFont()
{
    static QString family;
    if (!family.isEmpty())
        return family;
    const QStringList candidates = {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")};
    for (const QString &f : candidates) {
        const int id = QFontDatabase::addApplicationFont(f);
        if (id >= 0) {
            const QStringList fams = QFontDatabase::applicationFontFamilies(id);
            if (!fams.isEmpty()) {
                family = fams.first();
                QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf"));
                return family;
            }
        }
    }
    family = QStringLiteral("DejaVu Sans");
    return family;
}

struct TForm1::Ui {
    QTemporaryDir *tmpDir = nullptr;
    QFrame *Panel1 = nullptr;
    QWidget *pages[PageCount] = {};
    QWidget *soundArea = nullptr, *melodyArea = nullptr, *rowsArea = nullptr;
    QWidget *soundPlaceholder = nullptr, *melodyPlaceholder = nullptr, *rowsPlaceholder = nullptr;
    QRadioButton *radio[4] = {};
    QLabel *Label13 = nullptr;
    // per exam page: time display and progress bar
    QLabel *time[PageCount] = {};
    QProgressBar *bar[PageCount] = {};
    // exam page contents
    QLabel *task1Text[2] = {}, *readingText[2] = {};
    QLabel *task2Text = nullptr, *questionLine[5] = {}, *Label48 = nullptr, *Label49 = nullptr;
    QLabel *adPic[2] = {};
    QLabel *task3Text[4] = {}, *task3Item[4][5] = {};
    QLabel *photo15[3] = {}, *photo18[3] = {}, *bigPic17 = nullptr, *bigPic16 = nullptr;
    QLabel *Label101 = nullptr, *Label61 = nullptr;
    QLabel *task4Text[2] = {}, *task4Item[2][5] = {}, *photo4[2][2] = {};
    QImage photos3[3];
    QLabel *Label90[4] = {};
    QLabel *finishLine = nullptr, *finishTitle = nullptr;
};

TForm1::TForm1(StationHooks hooks, const QString &prDataDir, const QString &tmpDir, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui>()), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kMainCaption));
    setAccessibleName(QString::fromUtf8(kMainCaption));
    QFont f(LoadStationFont());
    f.setPointSize(8);
    setFont(f);

    PrDataDir = prDataDir.isEmpty() ? DefaultPrDataDir() : prDataDir;
    while (PrDataDir.size() > 1 && PrDataDir.endsWith(QLatin1Char('/')))
        PrDataDir.chop(1);
    if (tmpDir.isEmpty()) {
        // a private 0700 folder, never the shared temporary root itself
        ui->tmpDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/VemloEGE-XXXXXX"));
        tmp = ui->tmpDir->isValid() ? ui->tmpDir->path() + QLatin1Char('/') : QString();
    } else {
        tmp = tmpDir.endsWith(QLatin1Char('/')) ? tmpDir : tmpDir + QLatin1Char('/');
    }

    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer4 = new QTimer(this);
    Timer4->setObjectName(QStringLiteral("Timer4"));
    m_tickMs = tickInterval();
    for (QTimer *t : {Timer3, Timer4}) {
        t->setTimerType(Qt::PreciseTimer);
        t->setInterval(m_tickMs);
    }
    connect(Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);
    connect(Timer4, &QTimer::timeout, this, &TForm1::Timer4Timer);

    buildUi();
    FormCreate();
    qApp->installEventFilter(this);
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
    if (!m_closed)
        FormClose();
    delete ui->tmpDir; // removes the private temporary folder
}

int TForm1::tickInterval()
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("VEMLO_TICK_MS", &ok);
    return ok && v > 0 ? v : 1000;
}

QString TForm1::dataDir() const { return DataDirFor(PrDataDir); }
QString TForm1::settingsFile() const { return dataDir() + QStringLiteral("setting.ini"); }
QWidget *TForm1::page(int index) const { return index >= 0 && index < PageCount ? ui->pages[index] : nullptr; }
QString TForm1::pageCaption(int index)
{
    return index >= 0 && index < PageCount ? QString::fromUtf8(kCaptions[index]) : QString();
}

void TForm1::FormCreate()
{
    StartTest = false;
    lstPack.clear();
    QString root = IniReadString(settingsFile(), QStringLiteral("options"), QStringLiteral("RootDir"),
                                 dataDir());
    root.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    RootDir = root;
    MusicPlay = false;
    Image33->hide();
    Label119->hide();
    Label120->hide();
    Label118->setText(QString::fromUtf8(kWelcomeTitle));
    goPage(PageStart);
    AutoVerUpdate = IniReadString(settingsFile(), QStringLiteral("options"), QStringLiteral("VerUpdate"),
                                  QStringLiteral("True")) == QLatin1String("True");
}

// ---------------------------------------------------------------- UI

void TForm1::buildUi()
{
    setFixedSize(819, 547);

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setFixedSize(819, 547);

    auto *panel = new QFrame(this);
    ui->Panel1 = panel;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    panel->setFixedSize(824, 50);
    auto *hl = new QHBoxLayout(panel);
    hl->setContentsMargins(10, 4, 10, 4);
    Label118 = named(new QLabel, "Label118");
    QFont tf = Label118->font();
    tf.setPixelSize(21);
    Label118->setFont(tf);
    Image33 = named(new QLabel, "Image33", QStringLiteral("Clock"));
    Image33->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24, 24));
    Label119 = named(new QLabel, "Label119");
    Label120 = named(new QLabel, "Label120");
    QFont df = Label119->font();
    df.setPixelSize(16);
    Label119->setFont(df);
    Label120->setFont(df);
    hl->addWidget(Label118, 1);
    hl->addWidget(Image33);
    hl->addWidget(Label119);
    hl->addSpacing(12);
    hl->addWidget(Label120);

    auto makePage = [this](int i) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(kSheetNames[i]));
        w->setProperty("caption", pageCaption(i));
        w->setAccessibleName(pageCaption(i));
        ui->pages[i] = w;
        PageControl1->addWidget(w);
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(16, 58, 16, 10);
        return v;
    };
    auto addButton = [](QLayout *l, const char *name, const QString &text) {
        auto *b = new QPushButton(text);
        named(b, name, text);
        l->addWidget(b);
        return b;
    };
    auto navRow = [&](QVBoxLayout *v, const char *backName, const char *nextName, int page) {
        auto *h = new QHBoxLayout;
        h->addStretch(1);
        QPushButton *back = nullptr;
        if (backName)
            back = addButton(h, backName, QString::fromUtf8(kBackText));
        QPushButton *next = addButton(h, nextName, QString::fromUtf8(kNextText));
        v->addLayout(h);
        Q_UNUSED(page);
        return std::make_pair(back, next);
    };

    // ---- 0: start page
    {
        QVBoxLayout *v = makePage(PageStart);
        auto *head = textLabel(QStringLiteral("Добро пожаловать!"), 21, true);
        head->setObjectName(QStringLiteral("Label1"));
        QFont hf = head->font();
        hf.setItalic(true);
        head->setFont(hf);
        QPalette hp = head->palette();
        hp.setColor(QPalette::WindowText, Qt::blue);
        head->setPalette(hp);
        v->addWidget(head);
        const QString intro = QStringLiteral(
            "Вы запустили тренажёр устного экзамена по английскому языку в формате ЕГЭ версии для одного "
            "пользователя. Для начала тестирования, представьтесь и выберите номер варианта заданий. (Выбор "
            "номера варианта может быть недоступен, если это задано настройками тестирования)");
        auto *memo = new QPlainTextEdit(intro);
        named(memo, "Memo1", intro);
        memo->setReadOnly(true);
        memo->setFrameShape(QFrame::NoFrame);
        memo->setFixedHeight(60);
        memo->setFocusPolicy(Qt::NoFocus);
        v->addWidget(memo);

        auto *g1 = named(new QGroupBox(QStringLiteral("Представьтесь, пожалуйста")), "GroupBox1",
                         QStringLiteral("Представьтесь, пожалуйста"));
        auto *grid = new QGridLayout(g1);
        Edit1 = named(new QLineEdit, "Edit1", QStringLiteral("Фамилия:"));
        Edit2 = named(new QLineEdit, "Edit2", QStringLiteral("Имя:"));
        Edit3 = named(new QLineEdit, "Edit3", QStringLiteral("Класс:"));
        int row = 0;
        for (auto [label, edit] : {std::pair{"Фамилия:", Edit1}, {"Имя:", Edit2}, {"Класс:", Edit3}}) {
            auto *l = textLabel(QString::fromUtf8(label));
            l->setBuddy(edit);
            grid->addWidget(l, row, 0);
            grid->addWidget(edit, row, 1);
            edit->installEventFilter(this);
            ++row;
        }
        v->addWidget(g1);

        auto *g2 = named(new QGroupBox(QStringLiteral("Выберите тест для прохождения")), "GroupBox2",
                         QStringLiteral("Выберите тест для прохождения"));
        auto *h2 = new QHBoxLayout(g2);
        ComboBox1 = named(new QComboBox, "ComboBox1", QStringLiteral("Вариант"));
        ComboBox1->setEditable(false);
        h2->addWidget(ComboBox1, 1);
        ViewButton = named(new QToolButton, "SpeedButton16", QStringLiteral("Посмотреть вариант"));
        ViewButton->setToolTip(QStringLiteral("Посмотреть вариант"));
        ViewButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        h2->addWidget(ViewButton);
        v->addWidget(g2);
        v->addStretch(1);

        auto *h = new QHBoxLayout;
        auto icon = [&](const char *name, const QString &hint, QStyle::StandardPixmap px) {
            auto *b = named(new QToolButton, name, hint);
            b->setToolTip(hint);
            b->setIcon(style()->standardIcon(px));
            b->setIconSize(QSize(24, 24));
            h->addWidget(b);
            return b;
        };
        QToolButton *net = icon("SpeedButton4", QStringLiteral("Настройка подключения программы к сети Интернет"),
                                QStyle::SP_DriveNetIcon);
        QToolButton *help = icon("SpeedButton17", QStringLiteral("Справка"), QStyle::SP_DialogHelpButton);
        QToolButton *upd = icon("SpeedButton19", QStringLiteral("Проверить обновления"), QStyle::SP_BrowserReload);
        h->addStretch(1);
        QPushButton *rec = addButton(h, "BitBtn2", QStringLiteral("Открыть записи ответов"));
        Button5 = addButton(h, "Button5", QString::fromUtf8(kNextText));
        Button5->setEnabled(false);
        v->addLayout(h);

        connect(net, &QToolButton::clicked, this, [this] {
            if (m_hooks.showNetDialog) {
                setEnabled(false); // the dialog enables the window again when it closes
                m_hooks.showNetDialog();
            }
        });
        connect(ViewButton, &QToolButton::clicked, this, [this] {
            if (m_hooks.showViewer)
                m_hooks.showViewer(ComboBox1->currentText());
        });
        help->installEventFilter(this); // pops up on mouse-down
        help->setProperty("helpIcon", true);
        connect(upd, &QToolButton::clicked, this, [this] {
            if (m_hooks.checkUpdates)
                m_hooks.checkUpdates(false);
        });
        connect(rec, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
        connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
        connect(Edit1, &QLineEdit::returnPressed, this, [this] { Edit2->setFocus(); });
        connect(Edit2, &QLineEdit::returnPressed, this, [this] { Edit3->setFocus(); });
        connect(Edit3, &QLineEdit::returnPressed, this, [this] { goPage(PageSound); });
    }

    // ---- 1: sound page
    {
        QVBoxLayout *v = makePage(PageSound);
        v->addWidget(textLabel(QStringLiteral("Настройка звука"), 16, true, true));
        ui->soundArea = new QWidget;
        ui->soundArea->setObjectName(QStringLiteral("SoundArea"));
        auto *sl = new QVBoxLayout(ui->soundArea);
        sl->setContentsMargins(0, 0, 0, 0);
        ui->soundPlaceholder = new QWidget;
        auto *pl = new QHBoxLayout(ui->soundPlaceholder);
        auto *g1 = named(new QProgressBar, "Gauge1", QStringLiteral("Уровень микрофона"));
        g1->setOrientation(Qt::Vertical);
        g1->setRange(0, 100);
        g1->setValue(0);
        g1->setTextVisible(false);
        pl->addWidget(g1);
        pl->addStretch(1);
        auto *test = new QPushButton(QStringLiteral("Протестировать запись"));
        named(test, "Button9", test->text());
        pl->addWidget(test);
        connect(test, &QPushButton::clicked, this, [this] {
            if (m_hooks.showSoundCheck)
                m_hooks.showSoundCheck();
        });
        sl->addWidget(ui->soundPlaceholder);
        v->addWidget(ui->soundArea, 1);

        const QString warn = QStringLiteral(
            "Если вы используете гарнитуру, подключаемую через порт USB, производите выбор устройста для "
            "записи и вопроизведения через апплет настройки звука в Панели управления Windows. Задайте "
            "устройста для записи и воспроизведения ДО запуска станции записи ответов VemloЕГЭ English.");
        auto *box = named(new QGroupBox(QStringLiteral("Внимание!")), "GroupBoxWarning",
                          QStringLiteral("Внимание!"));
        QPalette wp = box->palette();
        wp.setColor(QPalette::WindowText, Qt::red);
        box->setPalette(wp);
        auto *bl = new QVBoxLayout(box);
        auto *wl = textLabel(warn);
        wl->setObjectName(QStringLiteral("LabelWarning"));
        wl->setPalette(wp);
        bl->addWidget(wl);
        v->addWidget(box);
        auto [back, next] = navRow(v, "Button7", "Button6", PageSound);
        connect(next, &QPushButton::clicked, this, [this] {
            stopMelodyPreview();
            goPage(PageMusic);
        });
        connect(back, &QPushButton::clicked, this, [this] {
            goPage(PageStart);
            stopMelodyPreview();
        });
    }

    // ---- 2: melody page
    {
        QVBoxLayout *v = makePage(PageMusic);
        v->addWidget(textLabel(QStringLiteral("Выбор фоновой мелодии"), 16, true, true));
        ui->melodyArea = new QWidget;
        ui->melodyArea->setObjectName(QStringLiteral("MelodyArea"));
        auto *ml = new QVBoxLayout(ui->melodyArea);
        ml->setContentsMargins(0, 0, 0, 0);
        ui->melodyPlaceholder = new QWidget;
        auto *pl = new QVBoxLayout(ui->melodyPlaceholder);
        const char *texts[4] = {"Мелодия 1", "Мелодия 2", "Мелодия 3", "Без мелодии"};
        const char *names[4] = {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"};
        auto *grp = new QButtonGroup(ui->melodyPlaceholder);
        for (int i = 0; i < 4; ++i) {
            ui->radio[i] = named(new QRadioButton(QString::fromUtf8(texts[i])), names[i], QString::fromUtf8(texts[i]));
            grp->addButton(ui->radio[i]);
            pl->addWidget(ui->radio[i]);
        }
        ui->radio[0]->setChecked(true);
        ml->addWidget(ui->melodyPlaceholder);
        v->addWidget(ui->melodyArea, 1);
        auto [back, next] = navRow(v, "Button10", "Button8", PageMusic);
        connect(back, &QPushButton::clicked, this, [this] {
            goPage(PageSound);
            stopMelodyPreview();
        });
        connect(next, &QPushButton::clicked, this, [this] {
            stopMelodyPreview();
            int choice = 0;
            if (m_hooks.melodyChoice) {
                choice = m_hooks.melodyChoice();
            } else {
                for (int i = 0; i < 3; ++i)
                    if (ui->radio[i]->isChecked())
                        choice = i + 1;
            }
            IniWriteString(settingsFile(), QStringLiteral("options"), QStringLiteral("Music"),
                           QString::number(choice));
            goPage(PageInstr);
        });
    }

    // ---- 3: countdown
    {
        QVBoxLayout *v = makePage(PageCountdown);
        v->addStretch(1);
        auto *a = textLabel(QStringLiteral("Be ready for the test in"), 48);
        a->setAlignment(Qt::AlignCenter);
        v->addWidget(a);
        ui->Label13 = named(new QLabel(QStringLiteral("05")), "Label13", QStringLiteral("Countdown"));
        QFont f = ui->Label13->font();
        f.setPixelSize(96);
        ui->Label13->setFont(f);
        ui->Label13->setFrameShape(QFrame::Box);
        ui->Label13->setAlignment(Qt::AlignCenter);
        ui->Label13->setFixedSize(180, 130);
        v->addWidget(ui->Label13, 0, Qt::AlignHCenter);
        auto *c = textLabel(QStringLiteral("seconds"), 48);
        c->setAlignment(Qt::AlignCenter);
        v->addWidget(c);
        v->addStretch(1);
    }

    // ---- 4..9: instruction pages
    {
        const std::vector<std::vector<const char *>> texts = {
            {"Устная часть КИМ ЕГЭ включает в себя 4 задания.",
             "Каждое последующее аудиозадание выдаётся после окончания выполнения предыдущего задания.",
             "Всё время ответа ведётся аудиозапись.",
             "Общее время ответа, включая время на подготовку - 15 минут."},
            {"Задание 1", "Чтение вслух небольшого текста научно-популярного характера."},
            {"Задание 2", "Вам предлагается ознакомиться с рекламным объявлением и задать",
             "пять вопросов на основе ключевых слов."},
            {"Задание 3", "Вам предлагается выбрать одну из трёх фотографий и описать её", "на основе плана."},
            {"Задание 4", "Необходимо сравнить две фотографии на основе предложенного плана."},
            {"Важно!", "Постарайтесь полностью выполнить поставленные задачи, старайтесь",
             "говорить ясно и чётко, не отходить от темы и следовать", "предложенному плану ответа.",
             "Так вы сможете набрать наибольшее количество баллов.", "Желаем успеха!"}};
        const QStyle::StandardPixmap pics[6] = {QStyle::SP_MessageBoxInformation, QStyle::SP_FileIcon,
                                                QStyle::SP_FileDialogDetailedView, QStyle::SP_DirIcon,
                                                QStyle::SP_FileDialogListView, QStyle::SP_DialogApplyButton};
        const char *nextNames[6] = {"Button13", "Button14", "Button15", "Button16", "Button17", "Button18"};
        for (int p = PageInstr; p <= PageClosing; ++p) {
            QVBoxLayout *v = makePage(p);
            auto *h = new QHBoxLayout;
            auto *img = new QLabel;
            img->setObjectName(QStringLiteral("Image%1").arg(p));
            img->setAccessibleName(QStringLiteral("Illustration"));
            img->setPixmap(style()->standardIcon(pics[p - PageInstr]).pixmap(96, 96));
            h->addWidget(img, 0, Qt::AlignTop);
            auto *tv = new QVBoxLayout;
            const auto &lines = texts[p - PageInstr];
            for (size_t i = 0; i < lines.size(); ++i) {
                const bool heading = (p != PageInstr && i == 0);
                const bool last = (p == PageClosing && i + 1 == lines.size());
                QLabel *l = textLabel(QString::fromUtf8(lines[i]), 16, heading || last, heading);
                if (last) {
                    QFont f = l->font();
                    f.setItalic(true);
                    l->setFont(f);
                }
                l->setObjectName(QStringLiteral("InstrText%1_%2").arg(p).arg(i));
                tv->addWidget(l);
                if (heading)
                    tv->addSpacing(10);
            }
            tv->addStretch(1);
            h->addLayout(tv, 1);
            v->addLayout(h, 1);
            auto [back, next] = navRow(v, nullptr, nextNames[p - PageInstr], p);
            Q_UNUSED(back);
            connect(next, &QPushButton::clicked, this, [this, p] { goPage(p + 1); });
        }
    }

    // ---- 10: pre-start
    {
        QVBoxLayout *v = makePage(PagePreStart);
        v->addStretch(1);
        auto *l = textLabel(QStringLiteral("Экзамен начнётся после нажатия на кнопку \"Start Test\"."), 16);
        l->setAlignment(Qt::AlignCenter);
        v->addWidget(l);
        auto *b = new QPushButton(QStringLiteral("Start Test"));
        named(b, "Button12", b->text());
        b->setFixedSize(160, 40);
        v->addWidget(b, 0, Qt::AlignHCenter);
        v->addStretch(1);
        connect(b, &QPushButton::clicked, this, &TForm1::Button12Click);
    }

    // status line of an exam page
    auto statusLine = [this](QVBoxLayout *v, int p, bool rec, const char *gaugeName) {
        auto *h = new QHBoxLayout;
        if (rec) {
            auto *g = named(new QProgressBar, gaugeName, QStringLiteral("Уровень микрофона"));
            g->setOrientation(Qt::Vertical);
            g->setRange(0, 100);
            g->setValue(0);
            g->setTextVisible(false);
            g->setFixedSize(14, 36);
            QPalette gp = g->palette();
            gp.setColor(QPalette::Highlight, QColor(0, 160, 0));
            g->setPalette(gp);
            h->addWidget(g);
            auto *mic = new QLabel;
            mic->setAccessibleName(QStringLiteral("Microphone"));
            mic->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(20, 20));
            h->addWidget(mic);
        }
        auto *word = textLabel(rec ? QStringLiteral("Recording") : QStringLiteral("Preparation"), 14);
        word->setWordWrap(false);
        QPalette gp = word->palette();
        gp.setColor(QPalette::WindowText, Qt::gray);
        word->setPalette(gp);
        h->addWidget(word);
        auto *bar = named(new QProgressBar, qPrintable(QStringLiteral("ProgressBar%1").arg(p)),
                          QStringLiteral("Progress"));
        bar->setTextVisible(false);
        bar->setRange(0, 90);
        bar->setValue(0);
        QPalette bp = bar->palette();
        bp.setColor(QPalette::Highlight, QColor(128, 0, 0));
        bar->setPalette(bp);
        h->addWidget(bar, 1);
        auto *t = named(new QLabel(QStringLiteral("00:00")), qPrintable(QStringLiteral("TimeLabel%1").arg(p)),
                        QStringLiteral("Time"));
        QFont tf = t->font();
        tf.setPixelSize(16);
        t->setFont(tf);
        t->setPalette(gp);
        h->addWidget(t);
        ui->time[p] = t;
        ui->bar[p] = bar;
        v->addLayout(h);
    };
    auto endAnswer = [this](QVBoxLayout *v, int p) {
        auto *b = new QPushButton(QStringLiteral("End Answer"));
        named(b, qPrintable(QStringLiteral("EndAnswer%1").arg(p)), b->text());
        v->addWidget(b, 0, Qt::AlignRight);
        connect(b, &QPushButton::clicked, this, [this, p] { EndAnswerClick(p); });
    };
    auto bold = [](const char *name) {
        auto *l = textLabel(QString(), 13, true);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto plain = [](const char *name, int px = 13) {
        auto *l = textLabel(QString(), px);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto badge = [](QVBoxLayout *v, const char *n) {
        auto *l = textLabel(QString::fromLatin1(n), 28, true);
        l->setFrameShape(QFrame::Box);
        l->setFixedSize(40, 40);
        l->setAlignment(Qt::AlignCenter);
        v->addWidget(l);
    };
    auto items = [](QVBoxLayout *v, QLabel **out, const QString &prefix) {
        for (int i = 0; i < 5; ++i) {
            auto *h = new QHBoxLayout;
            auto *marker = new QLabel(QStringLiteral("●"));
            marker->setAccessibleName(QStringLiteral("Marker"));
            h->addWidget(marker);
            out[i] = textLabel(QString(), 13);
            out[i]->setObjectName(prefix + QString::number(i + 1));
            h->addWidget(out[i], 1);
            v->addLayout(h);
        }
    };
    const QString t3sentence =
        QStringLiteral("You have to talk continuosly, starting with \"I've chosen photo number...\".");

    // ---- 11, 12: task 1
    for (int k = 0; k < 2; ++k) {
        const int p = k == 0 ? PageTask1Prep : PageTask1Rec;
        QVBoxLayout *v = makePage(p);
        ui->task1Text[k] = bold(k == 0 ? "Task1TextPrep" : "Task1TextRec");
        ui->readingText[k] = plain(k == 0 ? "ReadingTextPrep" : "ReadingTextRec", k == 0 ? 14 : 17);
        v->addWidget(ui->task1Text[k]);
        v->addWidget(ui->readingText[k], 1);
        if (k == 1)
            endAnswer(v, p);
        statusLine(v, p, k == 1, "Gauge3");
    }
    // ---- 13: task 2 preparation
    {
        QVBoxLayout *v = makePage(PageTask2Prep);
        ui->task2Text = bold("Task2Text");
        v->addWidget(ui->task2Text);
        auto *h = new QHBoxLayout;
        auto *qv = new QVBoxLayout;
        for (int i = 0; i < 5; ++i) {
            ui->questionLine[i] = textLabel(QStringLiteral("%1)").arg(i + 1), 14);
            ui->questionLine[i]->setObjectName(QStringLiteral("Question%1").arg(i + 1));
            qv->addWidget(ui->questionLine[i]);
        }
        qv->addStretch(1);
        h->addLayout(qv, 1);
        ui->adPic[0] = pictureLabel("Image2Prep", QSize(300, 260));
        h->addWidget(ui->adPic[0]);
        v->addLayout(h, 1);
        v->addWidget(textLabel(QStringLiteral("You have 20 seconds to ask each question."), 14, true));
        statusLine(v, PageTask2Prep, false, nullptr);
    }
    // ---- 14: task 2 answer
    {
        QVBoxLayout *v = makePage(PageTask2Rec);
        badge(v, "2");
        auto *h = new QHBoxLayout;
        auto *qv = new QVBoxLayout;
        ui->Label48 = named(new QLabel(QStringLiteral("Question 1.")), "Label48", QStringLiteral("Question"));
        QFont f = ui->Label48->font();
        f.setPixelSize(24);
        f.setBold(true);
        ui->Label48->setFont(f);
        ui->Label49 = named(new QLabel, "Label49", QStringLiteral("Question line"));
        ui->Label49->setWordWrap(true);
        QFont f2 = ui->Label49->font();
        f2.setPixelSize(18);
        ui->Label49->setFont(f2);
        qv->addWidget(ui->Label48);
        qv->addWidget(ui->Label49);
        qv->addStretch(1);
        h->addLayout(qv, 1);
        ui->adPic[1] = pictureLabel("Image2Rec", QSize(300, 260));
        h->addWidget(ui->adPic[1]);
        v->addLayout(h, 1);
        statusLine(v, PageTask2Rec, true, "Gauge7");
    }
    // ---- 15: task 3 preparation with photo choice
    {
        QVBoxLayout *v = makePage(PageTask3Prep);
        ui->task3Text[0] = bold("Task3TextPrep");
        v->addWidget(ui->task3Text[0]);
        items(v, ui->task3Item[0], QStringLiteral("Task3ItemPrep"));
        auto *h = new QHBoxLayout;
        for (int i = 0; i < 3; ++i) {
            auto *col = new QVBoxLayout;
            ui->photo15[i] = pictureLabel(qPrintable(QStringLiteral("Photo15_%1").arg(i + 1)), QSize(200, 140));
            col->addWidget(ui->photo15[i]);
            auto *b = new QPushButton(QStringLiteral("Photo %1").arg(i + 1));
            named(b, qPrintable(QStringLiteral("ButtonPhoto%1").arg(i + 1)), b->text());
            col->addWidget(b);
            connect(b, &QPushButton::clicked, this, [this, i] { PhotoClick(i + 1); });
            h->addLayout(col);
        }
        v->addLayout(h);
        v->addWidget(textLabel(t3sentence, 13, true));
        statusLine(v, PageTask3Prep, false, nullptr);
    }
    // ---- 16: task 3 answer with the chosen photo; 17: preparation after the choice
    for (int k = 0; k < 2; ++k) {
        const int p = k == 0 ? PageTask3Rec : PageT3Prep1pic;
        QVBoxLayout *v = makePage(p);
        auto *h = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        badge(left, "3");
        QLabel *cap = named(new QLabel(QStringLiteral("0")), k == 0 ? "Label61" : "Label101",
                            QStringLiteral("Photo choice"));
        QFont cf = cap->font();
        cf.setPixelSize(18);
        cf.setBold(true);
        cap->setFont(cf);
        left->addWidget(cap);
        QLabel *big = pictureLabel(k == 0 ? "BigPhoto16" : "BigPhoto17", QSize(330, 250));
        left->addWidget(big);
        left->addStretch(1);
        h->addLayout(left);
        auto *right = new QVBoxLayout;
        ui->task3Text[k == 0 ? 1 : 2] = bold(k == 0 ? "Task3TextRec" : "Task3Text1pic");
        right->addWidget(ui->task3Text[k == 0 ? 1 : 2]);
        items(right, ui->task3Item[k == 0 ? 1 : 2], k == 0 ? QStringLiteral("Task3ItemRec") : QStringLiteral("Task3Item1pic"));
        right->addWidget(textLabel(t3sentence, 13, true));
        right->addStretch(1);
        h->addLayout(right, 1);
        v->addLayout(h, 1);
        if (k == 0) {
            ui->Label61 = cap;
            ui->bigPic16 = big;
            endAnswer(v, p);
            statusLine(v, p, true, "Gauge9");
        } else {
            ui->Label101 = cap;
            ui->bigPic17 = big;
            statusLine(v, p, false, nullptr);
        }
    }
    // ---- 18: task 3 answer with all three photos
    {
        QVBoxLayout *v = makePage(PageT3RecFullPic);
        ui->task3Text[3] = bold("Task3TextFull");
        v->addWidget(ui->task3Text[3]);
        items(v, ui->task3Item[3], QStringLiteral("Task3ItemFull"));
        auto *h = new QHBoxLayout;
        for (int i = 0; i < 3; ++i) {
            ui->photo18[i] = pictureLabel(qPrintable(QStringLiteral("Photo18_%1").arg(i + 1)), QSize(200, 140));
            h->addWidget(ui->photo18[i]);
        }
        v->addLayout(h);
        v->addWidget(textLabel(t3sentence, 13, true));
        endAnswer(v, PageT3RecFullPic);
        statusLine(v, PageT3RecFullPic, true, "Gauge15");
    }
    // ---- 19, 21: task 4
    auto task4Page = [&](int p, int k) {
        QVBoxLayout *v = makePage(p);
        ui->task4Text[k] = bold(k == 0 ? "Task4TextPrep" : "Task4TextRec");
        v->addWidget(ui->task4Text[k]);
        items(v, ui->task4Item[k], k == 0 ? QStringLiteral("Task4ItemPrep") : QStringLiteral("Task4ItemRec"));
        v->addWidget(textLabel(QStringLiteral("You will speak for not more than 2 minutes (12-15 sentences). "
                                              "You have to talk continuously."), 13, true));
        auto *h = new QHBoxLayout;
        for (int i = 0; i < 2; ++i) {
            auto *col = new QVBoxLayout;
            col->addWidget(textLabel(QStringLiteral("Photo %1").arg(i + 1), 14, true), 0, Qt::AlignHCenter);
            ui->photo4[k][i] = pictureLabel(qPrintable(QStringLiteral("Photo%1_%2").arg(p).arg(i + 1)), QSize(230, 150));
            col->addWidget(ui->photo4[k][i]);
            h->addLayout(col);
        }
        v->addLayout(h, 1);
        if (k == 1)
            endAnswer(v, p);
        statusLine(v, p, k == 1, "Gauge12");
    };
    task4Page(PageTask4Prep, 0);

    // ---- 20: finish
    {
        QVBoxLayout *v = makePage(PageFinish);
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
        ui->finishLine = textLabel(QStringLiteral("Вы можете прослушать свои ответы."), 14);
        ui->finishLine->setObjectName(QStringLiteral("Label94"));
        v->addWidget(ui->finishLine);
        auto *b = new QPushButton(QStringLiteral("Завершить"));
        named(b, "Button20", b->text());
        v->addWidget(b, 0, Qt::AlignRight);
        connect(b, &QPushButton::clicked, this, &TForm1::Button20Click);
    }
    task4Page(PageTask4Rec, 1);

    for (int i = 0; i < PageCount; ++i)
        Q_ASSERT(PageControl1->widget(i) == ui->pages[i]);
    // sized texts were made before they had a parent: give them the station face
    const QString family = LoadStationFont();
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w->testAttribute(Qt::WA_SetFont)) {
            QFont wf = w->font();
            wf.setFamily(family);
            w->setFont(wf);
        }
    }
    panel->raise();
    resizeEvent(nullptr);
}

void TForm1::setSoundPanel(QWidget *panel)
{
    if (!panel)
        return;
    // the placeholder holds the fallback Gauge1 and test button; the panel brings its own
    delete ui->soundPlaceholder;
    ui->soundPlaceholder = nullptr;
    ui->soundArea->layout()->addWidget(panel);
}

void TForm1::setMelodyPanel(QWidget *panel)
{
    if (!panel)
        return;
    delete ui->melodyPlaceholder;
    ui->melodyPlaceholder = nullptr;
    for (auto &r : ui->radio)
        r = nullptr;
    ui->melodyArea->layout()->addWidget(panel);
}

void TForm1::setAnswerRowsPanel(QWidget *panel)
{
    if (!panel)
        return;
    delete ui->rowsPlaceholder;
    ui->rowsPlaceholder = nullptr;
    ui->rowsArea->layout()->addWidget(panel);
    // the rows may bring the page's heading and closing line with them
    if (panel->findChild<QLabel *>(QStringLiteral("FinishTitle")))
        ui->finishTitle->hide();
    if (panel->findChild<QLabel *>(QStringLiteral("FinishHint")))
        ui->finishLine->hide();
}

QProgressBar *TForm1::gauge(const QString &name) const
{
    // a dialog owned by a page (the sound check) has gauges of its own
    for (QProgressBar *g : findChildren<QProgressBar *>(name))
        if (g->window() == this)
            return g;
    return nullptr;
}

void TForm1::showLevel(const QString &gaugeName, int level)
{
    if (QProgressBar *g = gauge(gaugeName))
        g->setValue(qBound(g->minimum(), level, g->maximum()));
}

// ---------------------------------------------------------------- window events

void TForm1::resizeEvent(QResizeEvent *)
{
    // centre the pages; integer division truncates toward zero
    const int left = (width() - PageControl1->width()) / 2;
    const int top = (height() - PageControl1->height()) / 2;
    PageControl1->move(left, top);
    ui->Panel1->move(left, top);
}

void TForm1::showEvent(QShowEvent *)
{
    if (m_shown)
        return;
    m_shown = true;
    // the start-up sequence runs once the window is on screen
    QTimer::singleShot(0, this, &TForm1::FormShow);
}

void TForm1::FormShow()
{
    // 1
    if (m_hooks.clearDeviceLists)
        m_hooks.clearDeviceLists();
    ErrorSetSound = false;
    if (m_hooks.initSoundDevices) {
        // steps 2 and 3, with their own messages
        if (!m_hooks.initSoundDevices()) {
            ErrorSetSound = true;
            emit startupFinished();
            return;
        }
    }
    // 2
    if (!m_hooks.initSoundDevices && m_hooks.initInputDevices && !m_hooks.initInputDevices()) {
        errorBox(QStringLiteral("Ошибка инициализации"),
                 QStringLiteral("Микрофон не обнаружен. Запуск тестирования невозможен. Проверьте настройки "
                                "звукового оборудования и перезапустите программу."));
        ErrorSetSound = true;
    }
    // 3
    if (!m_hooks.initSoundDevices && m_hooks.initOutputDevices && !m_hooks.initOutputDevices()) {
        errorBox(QStringLiteral("Ошибка инициализации"),
                 QStringLiteral("Устройства вывода звука не обнаружены. Запуск тестирования невозможен. "
                                "Проверьте настройки звукового оборудования и перезапустите программу."));
        ErrorSetSound = true;
        emit startupFinished();
        return;
    }
    // 4
    if (m_hooks.startLevelMeter) {
        try {
            m_hooks.startLevelMeter();
        } catch (const std::exception &e) {
            errorBox(QString::fromUtf8(kMainCaption), QString::fromUtf8(e.what()));
            emit startupFinished();
            return;
        }
    }
    // 5
    if (m_hooks.prefillNetDialog)
        m_hooks.prefillNetDialog();
    // 6
    setEnabled(false);
    if (m_hooks.startLoading) {
        m_hooks.startLoading();
    } else {
        setEnabled(true);
        Edit1->setFocus();
    }
    // 7
    if (AutoVerUpdate && m_hooks.checkUpdates)
        m_hooks.checkUpdates(true);
    emit startupFinished();
}

bool TForm1::eventFilter(QObject *obj, QEvent *ev)
{
    // Every key press of the application reaches its top-level window first;
    // that is where the space bar is seen once. The event goes on unchanged.
    if (ev->type() == QEvent::KeyPress && obj->isWindowType()
        && static_cast<QKeyEvent *>(ev)->key() == Qt::Key_Space)
        ToggleMelody();
    if ((obj == Edit1 || obj == Edit2 || obj == Edit3) && ev->type() == QEvent::KeyRelease)
        updateNextRule();
    if (ev->type() == QEvent::MouseButtonPress && obj->property("helpIcon").toBool()) {
        if (m_hooks.showHelpMenu)
            m_hooks.showHelpMenu(QCursor::pos());
        return true;
    }
    return QWidget::eventFilter(obj, ev);
}

void TForm1::closeEvent(QCloseEvent *ev)
{
    // FormCloseQuery: cancel of a running attempt
    if (StartTest) {
        if (!askBox(QStringLiteral("Подтверждение выхода из программы"),
                    QStringLiteral("Вы действительно хотите отменить тестирование?"))) {
            ev->ignore();
            return;
        }
        // The exam clock keeps running while the box is open: when the exam
        // finished meanwhile, its answers are complete and stay on disk.
        if (StartTest) {
            Timer3->stop();
            Timer4->stop();
            if (Recording)
                stopAnswer();
            if (MusicPlay && m_hooks.stopMelody)
                m_hooks.stopMelody();
            MusicPlay = false;
            StartTest = false;
            QString dir = RecDir;
            while (dir.endsWith(QLatin1Char('/')))
                dir.chop(1);
            // only ever the attempt's own folder inside the records tree
            if (!dir.isEmpty() && dir.startsWith(RecordsRoot(PrDataDir) + QLatin1Char('/')))
                MyRemoveDir(dir);
        }
    }
    ev->accept();
    FormClose();
}

void TForm1::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    Timer3->stop();
    Timer4->stop();
    if (m_hooks.stopLevelMeter)
        m_hooks.stopLevelMeter();
    lstPack.clear();
    if (m_hooks.compactPackList && QFileInfo::exists(dataDir() + QStringLiteral("Variants.ini")))
        m_hooks.compactPackList();
}

// ---------------------------------------------------------------- wizard

void TForm1::goPage(int index)
{
    PageControl1->setCurrentIndex(index);
}

void TForm1::updateNextRule()
{
    Button5->setEnabled(!Edit1->text().isEmpty() && !Edit2->text().isEmpty() && !Edit3->text().isEmpty()
                        && ComboBox1->count() > 0);
}

void TForm1::Button5Click()
{
    if (!ErrorSetSound) {
        goPage(PageSound);
        return;
    }
    errorBox(QStringLiteral("Ошибка инициализации звуковых устройств"),
             QStringLiteral("Возникла проблема с подключением к устройству ввода или вывода звука. Проверьте "
                            "корректность подключения микрофона и устройства вывода звука, правильность "
                            "установки их драйверов, затем перезапустите эту программу."));
    close();
    if (m_hooks.terminate)
        m_hooks.terminate();
    else
        QCoreApplication::exit(1);
}

void TForm1::BitBtn2Click()
{
    const QUrl url = QUrl::fromLocalFile(RecordsRoot(PrDataDir));
    if (m_hooks.openUrl)
        m_hooks.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

bool TForm1::askBox(const QString &title, const QString &text)
{
    if (m_hooks.ask)
        return m_hooks.ask(this, title, text);
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

void TForm1::errorBox(const QString &title, const QString &text)
{
    if (m_hooks.error)
        m_hooks.error(this, title, text);
    else
        QMessageBox::critical(this, title, text);
}


void TForm1::ToggleMelody()
{
    if (!StartTest || m_music == 0)
        return;
    refreshMusicPlay();
    if (MusicPlay) {
        if (m_hooks.stopMelody)
            m_hooks.stopMelody();
        MusicPlay = false;
    } else {
        const QString file = RootDir + QStringLiteral("Music/%1.mp3").arg(m_music);
        MusicPlay = m_hooks.startMelody ? m_hooks.startMelody(file) : false;
    }
}

// ---------------------------------------------------------------- exam

void TForm1::setHeaderForTask(int task)
{
    static const char *const answer[5] = {"", "Answer 01:30", "Answer 01:42", "Answer 02:00", "Answer 02:00"};
    Label118->setText(QStringLiteral("Task %1").arg(task));
    Label119->setText(QStringLiteral("Preparation 01:30"));
    Label120->setText(QString::fromLatin1(answer[task]));
}

void TForm1::applyVariant(const ExamVariant &v)
{
    for (int k = 0; k < 2; ++k) {
        ui->task1Text[k]->setText(v.Task1Text);
        ui->readingText[k]->setText(v.ReadingText);
    }
    ui->task2Text->setText(v.Task2Text);
    for (int i = 0; i < 5; ++i)
        ui->questionLine[i]->setText(QStringLiteral("%1)").arg(i + 1) + v.Task2Questions.value(i));
    for (QLabel *l : ui->adPic)
        setPicture(l, v.Task2Picture);
    for (QLabel *l : ui->task3Text)
        l->setText(v.Task3Text);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 5; ++i)
            ui->task3Item[k][i]->setText(v.Task3Items.value(i));
    for (int i = 0; i < 3; ++i) {
        if (v.Task3Photos[i].isNull())
            continue;
        ui->photos3[i] = v.Task3Photos[i];
        setPicture(ui->photo15[i], v.Task3Photos[i]);
        setPicture(ui->photo18[i], v.Task3Photos[i]);
    }
    for (int k = 0; k < 2; ++k) {
        ui->task4Text[k]->setText(v.Task4Text);
        for (int i = 0; i < 5; ++i)
            ui->task4Item[k][i]->setText(v.Task4Items.value(i));
        for (int i = 0; i < 2; ++i)
            setPicture(ui->photo4[k][i], v.Task4Photos[i]);
    }
}

void TForm1::Button12Click()
{
    if (StartTest || Timer3->isActive() || Timer4->isActive())
        return; // an exam is already under way

    // The variant's pack is looked up and loaded first: an exam on whatever
    // the pages held before would be an exam on the wrong material.
    const QString variant = ComboBox1->currentText();
    const QString rel = m_hooks.findVariantFile ? m_hooks.findVariantFile(variant) : QStringLiteral("none");
    const QString packFile = dataDir() + QString(rel).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.isEmpty() || rel == QLatin1String("none") || !QFileInfo(packFile).isFile()) {
        errorBox(QStringLiteral("Ошибка запуска тестирования"),
                 QStringLiteral("Файл варианта \"%1\" не найден. Тестирование не может быть начато. "
                                "Перезапустите программу, чтобы загрузить варианты заново.")
                     .arg(variant));
        return;
    }
    if (m_hooks.loadVariant) {
        try {
            applyVariant(m_hooks.loadVariant(packFile, tmp));
        } catch (const std::exception &e) {
            errorBox(QStringLiteral("Ошибка чтения варианта"),
                     QStringLiteral("Не удалось прочитать вариант \"%1\": %2").arg(variant, QString::fromUtf8(e.what())));
            return;
        }
    }

    const QString rec = MakeRecDir(PrDataDir, QDate::currentDate(), Edit3->text(), Edit1->text(), Edit2->text());
    if (rec.isEmpty()) {
        errorBox(QStringLiteral("Ошибка запуска тестирования"),
                 QStringLiteral("Не удалось создать папку для записи ответов в \"%1\". Тестирование не может "
                                "быть начато.").arg(QDir::toNativeSeparators(RecordsRoot(PrDataDir))));
        return;
    }
    RecDir = rec;

    NumTask = 1;
    setHeaderForTask(1);
    Image33->show();
    Label119->show();
    Label120->show();
    ui->Label13->setText(QStringLiteral("05"));
    ui->Label101->setText(QStringLiteral("0"));
    goPage(PageCountdown);
    m_examClock.start();
    m_tickNo = 0;
    armClock(Timer3);
}

// The exam's ticks keep to one schedule counted from "Start Test": each
// shot is set for the next whole tick of it, so a late timer message or a
// switch between the two clocks never pushes the rest of the exam back.
void TForm1::armClock(QTimer *t)
{
    const qint64 due = (m_tickNo + 1) * qint64(m_tickMs) - m_examClock.elapsed();
    t->start(int(qBound<qint64>(0, due, qint64(m_tickMs))));
}

void TForm1::Timer3Timer()
{
    ++m_tickNo;
    countdownTick();
    if (Timer3->isActive())
        armClock(Timer3);
}

void TForm1::countdownTick()
{
    const int s = ui->Label13->text().toInt();
    if (s == 3) {
        if (NumTask == 1)
            playPrompt(QStringLiteral("Ready to Start.wav"));
        else if (NumTask % 2 == 0)
            playPrompt(QStringLiteral("Start speaking.wav"));
    }
    if (s > 0) {
        ui->Label13->setText(QStringLiteral("0%1").arg(s - 1));
    } else {
        Timer3->stop();
        beginPhase(NumTask);
    }
}

void TForm1::playPrompt(const QString &name)
{
    if (m_hooks.playPrompt)
        m_hooks.playPrompt(RootDir, QStringLiteral("Sound/") + name);
}

void TForm1::showPhaseTime()
{
    const int p = kPhasePage[NumTask];
    ui->time[p]->setText(mmss(m_remaining));
    if (NumTask == 5)
        ui->time[PageT3Prep1pic]->setText(ui->time[p]->text());
    else if (NumTask == 6)
        ui->time[PageT3RecFullPic]->setText(ui->time[p]->text());
}

void TForm1::beginPhase(int n)
{
    ++m_phaseEpoch;
    NumTask = n;
    const int len = kPhaseLength[n];
    const int p = kPhasePage[n];
    m_remaining = len;
    QList<int> pages{p};
    if (n == 5)
        pages << PageT3Prep1pic;
    if (n == 6)
        pages << PageT3RecFullPic;
    for (int q : pages) {
        ui->time[q]->setText(mmss(len));
        ui->bar[q]->setRange(0, len);
        ui->bar[q]->setValue(0);
    }
    int show = p;
    if (n == 6) {
        const QString choice = ui->Label101->text();
        if (choice == QLatin1String("0")) {
            show = PageT3RecFullPic;
        } else {
            ui->Label61->setText(choice);
            const int k = choice.right(1).toInt();
            if (k >= 1 && k <= 3)
                setPicture(ui->bigPic16, ui->photos3[k - 1]);
        }
    }
    if (n == 4) {
        ui->Label48->setText(QStringLiteral("Question 1."));
        ui->Label49->setText(ui->questionLine[0]->text());
    }
    goPage(show);
    armClock(Timer4);

    switch (n) {
    case 1: {
        playPrompt(QStringLiteral("Task1.wav"));
        m_music = IniReadInteger(settingsFile(), QStringLiteral("options"), QStringLiteral("Music"), 0);
        StartTest = true;
        if (m_music != 0) {
            const QString file = RootDir + QStringLiteral("Music/%1.mp3").arg(m_music);
            MusicPlay = m_hooks.startMelody ? m_hooks.startMelody(file) : false;
        }
        break;
    }
    case 3:
        playPrompt(QStringLiteral("Task2.wav"));
        break;
    case 4:
        playPrompt(QStringLiteral("question1.wav"));
        startAnswer(2);
        break;
    case 5:
        playPrompt(QStringLiteral("Task3.wav"));
        break;
    case 7:
        playPrompt(QStringLiteral("Task4.wav"));
        break;
    case 2:
    case 6:
    case 8:
        startAnswer(n / 2);
        break;
    }
}

void TForm1::startAnswer(int task)
{
    const QString file = RecDir + QStringLiteral("Answer%1.wav").arg(task);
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

void TForm1::stopAnswer()
{
    if (Recording && m_hooks.stopRecording)
        m_hooks.stopRecording();
    Recording = false;
    Timer4->stop();
}

void TForm1::Timer4Timer()
{
    ++m_tickNo;
    phaseTick();
    if (Timer4->isActive())
        armClock(Timer4);
}

void TForm1::phaseTick()
{
    if (NumTask < 1 || NumTask > 8)
        return;
    if (m_remaining > 0)
        --m_remaining;
    showPhaseTime();
    if (NumTask == 4) {
        static const char *const at[4] = {"01:22", "01:02", "00:42", "00:22"};
        const QString shown = mmss(m_remaining);
        for (int q = 0; q < 4; ++q) {
            if (shown == QLatin1String(at[q])) {
                playPrompt(QStringLiteral("question%1.wav").arg(q + 2));
                ui->Label48->setText(QStringLiteral("Question %1.").arg(q + 2));
                ui->Label49->setText(ui->questionLine[q + 1]->text());
            }
        }
    }
    const int p = kPhasePage[NumTask];
    ui->bar[p]->setValue(ui->bar[p]->value() + 1);
    if (NumTask == 5)
        ui->bar[PageT3Prep1pic]->setValue(ui->bar[p]->value());
    if (NumTask == 6)
        ui->bar[PageT3RecFullPic]->setValue(ui->bar[p]->value());
    if (ui->bar[p]->value() >= kPhaseLength[NumTask])
        endPhase(NumTask);
}

void TForm1::endPhase(int n, bool onTime)
{
    ++m_phaseEpoch;
    if (n == 8) {
        finishExam(onTime);
        return;
    }
    if (n % 2 == 0)
        stopAnswer();
    else
        Timer4->stop();
    NumTask = n + 1;
    ui->Label13->setText(QStringLiteral("05"));
    if (n % 2 == 0)
        setHeaderForTask(n / 2 + 1);
    goPage(PageCountdown);
    armClock(Timer3);
}

void TForm1::EndAnswerClick(int pageIndex)
{
    int phase = 0;
    switch (pageIndex) {
    case PageTask1Rec: phase = 2; break;
    case PageTask3Rec:
    case PageT3RecFullPic: phase = 6; break;
    case PageTask4Rec: phase = 8; break;
    default: return;
    }
    if (NumTask != phase || !Timer4->isActive())
        return;
    const int epoch = m_phaseEpoch;
    const QString text = phase == 8
        ? QStringLiteral("Do you want to end your answer and finish the examination?")
        : QStringLiteral("Do you want to end your answer and more to the next task?");
    if (!askBox(QStringLiteral("Confirm"), text))
        return;
    // the clock kept running while the box was open: a Yes that comes after
    // this phase has ended on its own changes nothing
    if (epoch != m_phaseEpoch || NumTask != phase || !Timer4->isActive())
        return;
    // the countdown after an early end runs its full ticks from this moment
    m_examClock.start();
    m_tickNo = 0;
    endPhase(phase, false);
}

void TForm1::PhotoClick(int n)
{
    if (n < 1 || n > 3 || NumTask != 5 || !Timer4->isActive()
        || PageControl1->currentIndex() != PageTask3Prep)
        return;
    setPicture(ui->bigPic17, ui->photos3[n - 1]);
    ui->Label101->setText(QStringLiteral("Photo %1").arg(n));
    goPage(PageT3Prep1pic);
}

void TForm1::refreshMusicPlay()
{
    if (m_hooks.isMusicPlaying)
        MusicPlay = m_hooks.isMusicPlaying();
}

void TForm1::finishExam(bool onTime)
{
    stopAnswer();
    Timer3->stop();
    StartTest = false;
    if (onTime && m_hooks.stopPlaybackTimers)
        m_hooks.stopPlaybackTimers();
    refreshMusicPlay();
    if (m_music != 0 && MusicPlay) {
        if (m_hooks.stopMelody)
            m_hooks.stopMelody();
        MusicPlay = false;
    }
    for (int i = 0; i < 4; ++i) {
        const QString file = RecDir + QStringLiteral("Answer%1.wav").arg(i + 1);
        QString text = QString::fromLatin1(kUnknownLength);
        if (m_hooks.waveLengthMs) {
            try {
                text = FormatAnswerLength(m_hooks.waveLengthMs(file));
            } catch (const std::exception &) {
                // shown as unknown; the rest of the finish still runs
            }
        }
        if (QLabel *l = PageControl1->widget(PageFinish)->findChild<QLabel *>(QStringLiteral("Label%1").arg(90 + i)))
            l->setText(text);
    }
    Label119->hide();
    Label120->hide();
    Image33->hide();
    Label118->setText(QStringLiteral("Нажмите кнопку \"Завершить\""));
    if (m_hooks.prepareAnswerRows)
        m_hooks.prepareAnswerRows();
    goPage(PageFinish);
}

void TForm1::Button20Click()
{
    refreshMusicPlay();
    if (MusicPlay) {
        MusicPlay = false;
        Timer3->stop();
        Timer4->stop();
        if (m_hooks.stopAnswerPlayback)
            m_hooks.stopAnswerPlayback();
    }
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

void TForm1::stopMelodyPreview()
{
    refreshMusicPlay();
    if (!MusicPlay)
        return;
    if (m_hooks.stopPreview)
        m_hooks.stopPreview();
    MusicPlay = false;
}
