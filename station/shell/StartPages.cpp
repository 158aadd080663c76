// Start page and wizard: identity and variant (0), sound (1), melody (2),
// the six instruction pages (4..9) and the page before "Start Test" (10).
#include "MainUi.h"

#include "ExamProfile.h"
#include "IdentityFields.h"
#include "Param.h"
#include "StationAccessibility.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace shellui;

void MainWindow::buildStartPage()
{
    {
        QVBoxLayout *v = ui->pageLayout[PageStart];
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
        Edit1->setMaxLength(kSurnameMaxLength);
        Edit2->setMaxLength(kFirstNameMaxLength);
        Edit3->setMaxLength(kClassMaxLength);
        int row = 0;
        for (auto [label, edit] : {std::pair{"Фамилия:", Edit1}, {"Имя:", Edit2}, {"Класс:", Edit3}}) {
            auto *l = textLabel(QString::fromUtf8(label));
            l->setBuddy(edit);
            grid->addWidget(l, row, 0);
            grid->addWidget(edit, row, 1);
            // what the records folder will leave out of this text; its room
            // is kept while it is hidden, so nothing moves when it shows
            auto *note = textLabel(QString());
            note->setObjectName(edit->objectName() + QStringLiteral("Note"));
            QSizePolicy sp = note->sizePolicy();
            sp.setRetainSizeWhenHidden(true);
            sp.setHorizontalPolicy(QSizePolicy::Ignored);
            note->setSizePolicy(sp);
            note->hide();
            grid->addWidget(note, row, 2);
            connect(edit, &QLineEdit::textChanged, note, [note, edit](const QString &text) {
                const QString line = IdentityDroppedNote(text);
                note->setText(line);
                note->setToolTip(line);
                note->setVisible(!line.isEmpty());
                edit->setAccessibleDescription(line); // heard with the field
            });
            // every change, however it comes: typed, pasted, set by a screen
            // reader or a test robot, or by the program
            connect(edit, &QLineEdit::textChanged, this, &MainWindow::updateNextRule);
            edit->installEventFilter(this);
            ++row;
        }
        grid->setColumnStretch(1, 2);
        grid->setColumnStretch(2, 3);
        v->addWidget(g1);

        auto *g2 = named(new QGroupBox(QStringLiteral("Выберите тест для прохождения")), "GroupBox2",
                         QStringLiteral("Выберите тест для прохождения"));
        auto *h2 = new QHBoxLayout(g2);
        ComboBox1 = named(new QComboBox, "ComboBox1", QStringLiteral("Вариант"));
        ComboBox1->setEditable(false);
        ChooseComboItemsBySelection(ComboBox1);
        h2->addWidget(ComboBox1, 1);
        ViewButton = named(new QToolButton, "SpeedButton16", QStringLiteral("Посмотреть вариант"));
        ViewButton->setToolTip(QStringLiteral("Посмотреть вариант"));
        ui->startIcons.append({ViewButton, QStyle::SP_FileDialogContentsView});
        h2->addWidget(ViewButton);
        v->addWidget(g2);
        ui->formatLabel = named(textLabel(QString(), 13), "LabelFormat");
        // hidden while it has nothing to say: the stretch below takes its
        // place, so nothing around it moves, and the first frame does not
        // wait for a face of that size that draws no text
        ui->formatLabel->hide();
        v->addWidget(ui->formatLabel);
        // the list is filled, and the pack list read, while the window is
        // disabled by the loading window: looked at again when that is done
        connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { updateSelectedFormat(); });
        v->addStretch(1);

        auto *h = new QHBoxLayout;
        auto icon = [&](const char *name, const QString &hint, QStyle::StandardPixmap px) {
            auto *b = named(new QToolButton, name, hint);
            b->setToolTip(hint);
            ui->startIcons.append({b, px});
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
        QPushButton *recSave = addButton(h, "SaveRecordsBundle", QStringLiteral("Сохранить ответы для учителя…"));
        recSave->setToolTip(QStringLiteral("Сохранить записи ответов ученика одним архивом для учителя"));
        Button5 = addButton(h, "Button5", QString::fromUtf8(kNextText));
        Button5->setEnabled(false);
        updateNextRule(); // says what is missing from the start
        v->addLayout(h);

        connect(net, &QToolButton::clicked, this, [this] {
            setEnabled(false); // the dialog enables the window again when it closes
            services().content.showNetDialog();
        });
        connect(ViewButton, &QToolButton::clicked, this, [this] {
            services().variants.showViewer(ComboBox1->currentText());
        });
        help->installEventFilter(this); // pops up on mouse-down
        help->setProperty("helpIcon", true);
        connect(upd, &QToolButton::clicked, this, [this] {
            services().content.checkUpdates(false);
        });
        connect(rec, &QPushButton::clicked, this, &MainWindow::BitBtn2Click);
        connect(recSave, &QPushButton::clicked, this, &MainWindow::SaveRecordsBundleClick);
        connect(Button5, &QPushButton::clicked, this, &MainWindow::Button5Click);
        connect(Edit1, &QLineEdit::returnPressed, this, [this] { Edit2->setFocus(); });
        connect(Edit2, &QLineEdit::returnPressed, this, [this] { Edit3->setFocus(); });
        connect(Edit3, &QLineEdit::returnPressed, this, [this] { goPage(PageSound); });
    }
}

void MainWindow::buildWizardPages()
{
    auto navRow = [](QVBoxLayout *v, const char *backName, const char *nextName) {
        auto *h = new QHBoxLayout;
        h->addStretch(1);
        QPushButton *back = nullptr;
        if (backName)
            back = addButton(h, backName, QString::fromUtf8(kBackText));
        QPushButton *next = addButton(h, nextName, QString::fromUtf8(kNextText));
        v->addLayout(h);
        return std::make_pair(back, next);
    };

    // ---- 1: sound page
    {
        QVBoxLayout *v = ui->pageLayout[PageSound];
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
            services().sound.showSoundCheck();
        });
        sl->addWidget(ui->soundPlaceholder);
        v->addWidget(ui->soundArea, 1);

        const QString warn = QStringLiteral(
            "Если вы используете гарнитуру, подключаемую через порт USB, производите выбор устройста для "
            "записи и вопроизведения в настройках звука вашей системы (раздел \"Звук\" параметров рабочего "
            "стола). Задайте устройста для записи и воспроизведения ДО запуска станции записи ответов "
            "VemloЕГЭ English.");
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
        auto [back, next] = navRow(v, "Button7", "Button6");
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
        QVBoxLayout *v = ui->pageLayout[PageMusic];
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
        auto [back, next] = navRow(v, "Button10", "Button8");
        connect(back, &QPushButton::clicked, this, [this] {
            goPage(PageSound);
            stopMelodyPreview();
        });
        connect(next, &QPushButton::clicked, this, [this] {
            stopMelodyPreview();
            const int choice = services().audio.melodyChoice();
            IniWriteString(settingsFile(), QStringLiteral("options"), QStringLiteral("Music"),
                           QString::number(choice));
            goPage(PageInstr);
        });
    }

    // ---- 4..9: instruction pages; their texts follow the exam format
    {
        const QStyle::StandardPixmap pics[6] = {QStyle::SP_MessageBoxInformation, QStyle::SP_FileIcon,
                                                QStyle::SP_FileDialogDetailedView, QStyle::SP_DirIcon,
                                                QStyle::SP_FileDialogListView, QStyle::SP_DialogApplyButton};
        const char *nextNames[6] = {"Button13", "Button14", "Button15", "Button16", "Button17", "Button18"};
        for (int p = PageInstr; p <= PageClosing; ++p) {
            QVBoxLayout *v = ui->pageLayout[p];
            auto *h = new QHBoxLayout;
            auto *img = new QLabel;
            img->setObjectName(QStringLiteral("Image%1").arg(p));
            img->setAccessibleName(QStringLiteral("Рисунок: ") + pageCaption(p));
            img->setPixmap(style()->standardIcon(pics[p - PageInstr]).pixmap(96, 96));
            h->addWidget(img, 0, Qt::AlignTop);
            auto *tv = new QVBoxLayout;
            const int lineCount = p == PageClosing ? 6 : 5;
            for (int i = 0; i < lineCount; ++i) {
                const bool heading = (p != PageInstr && i == 0);
                const bool last = (p == PageClosing && i + 1 == lineCount);
                QLabel *l = textLabel(QString(), 16, heading || last, heading);
                if (last) {
                    QFont f = l->font();
                    f.setItalic(true);
                    l->setFont(f);
                }
                l->setObjectName(QStringLiteral("InstrText%1_%2").arg(p).arg(i));
                ui->instrLines[p - PageInstr] << l;
                tv->addWidget(l);
                if (heading)
                    tv->addSpacing(10);
            }
            tv->addStretch(1);
            h->addLayout(tv, 1);
            v->addLayout(h, 1);
            auto [back, next] = navRow(v, nullptr, nextNames[p - PageInstr]);
            Q_UNUSED(back);
            connect(next, &QPushButton::clicked, this, [this, p] { goPage(p + 1); });
        }
        applyProfileToInstructions(ClassicProfile());
    }

    // ---- 10: pre-start
    {
        QVBoxLayout *v = ui->pageLayout[PagePreStart];
        v->addStretch(1);
        auto *l = textLabel(QStringLiteral("Экзамен начнётся после нажатия на кнопку \"Start Test\"."), 16);
        l->setAlignment(Qt::AlignCenter);
        v->addWidget(l);
        auto *b = new QPushButton(QStringLiteral("Start Test"));
        named(b, "Button12", b->text());
        b->setFixedSize(160, 40);
        v->addWidget(b, 0, Qt::AlignHCenter);
        ui->preStartFormat = named(textLabel(QString(), 14), "LabelPreStartFormat");
        ui->preStartFormat->setAlignment(Qt::AlignCenter);
        v->addWidget(ui->preStartFormat);
        v->addStretch(1);
        connect(b, &QPushButton::clicked, this, &MainWindow::Button12Click);
    }
}

void MainWindow::applyProfileToInstructions(const ExamProfile &profile)
{
    for (int k = 0; k < 6; ++k) {
        const QStringList lines = profile.instructionPages.value(k);
        const QList<QLabel *> &labels = ui->instrLines[k];
        for (int i = 0; i < labels.size(); ++i) {
            labels[i]->setText(lines.value(i));
            labels[i]->setAccessibleName(lines.value(i));
            labels[i]->setVisible(i < lines.size());
        }
    }
}

const ExamProfile &MainWindow::selectedProfile() const
{
    return ExamProfileFor(m_selectedFormat);
}

// The exam format of the variant in the list: shown under the list and on
// the page before "Start Test"; the instruction pages describe its tasks.
void MainWindow::updateSelectedFormat()
{
    buildOtherPages(); // the pre-start and instruction pages follow the choice
    const QString name = ComboBox1->currentText();
    int format = 0;
    if (!name.isEmpty())
        format = services().variants.variantFormat(name);
    m_selectedFormat = format == 2 ? 2 : 1;
    const ExamProfile &profile = selectedProfile();
    const QString text = name.isEmpty() || format == 0
        ? QString()
        : QStringLiteral("Формат экзамена: %1").arg(profile.name);
    ui->formatLabel->setText(text);
    ui->formatLabel->setAccessibleName(text);
    ui->formatLabel->setVisible(!text.isEmpty());
    ui->preStartFormat->setText(text);
    ui->preStartFormat->setAccessibleName(text);
    if (ComboBox1->currentIndex() >= 0 && !text.isEmpty())
        ComboBox1->setItemData(ComboBox1->currentIndex(), text, Qt::ToolTipRole);
    applyProfileToInstructions(profile);
}

