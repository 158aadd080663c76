#include "StartPage.h"

#include "IdentityFields.h"
#include "ShellWidgets.h"
#include "StationAccessibility.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace shellui;

StartPage::StartPage()
{
    auto *v = new QVBoxLayout(this);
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
    m_surname = named(new QLineEdit, "Edit1", QStringLiteral("Фамилия:"));
    m_firstName = named(new QLineEdit, "Edit2", QStringLiteral("Имя:"));
    m_class = named(new QLineEdit, "Edit3", QStringLiteral("Класс:"));
    m_surname->setMaxLength(kSurnameMaxLength);
    m_firstName->setMaxLength(kFirstNameMaxLength);
    m_class->setMaxLength(kClassMaxLength);
    int row = 0;
    for (const auto &field :
         {std::pair{"Фамилия:", m_surname}, {"Имя:", m_firstName}, {"Класс:", m_class}}) {
        QLineEdit *edit = field.second;
        auto *l = textLabel(QString::fromUtf8(field.first));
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
        connect(edit, &QLineEdit::textChanged, this, &StartPage::identityChanged);
        edit->installEventFilter(this);
        ++row;
    }
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 3);
    v->addWidget(g1);

    auto *g2 = named(new QGroupBox(QStringLiteral("Выберите тест для прохождения")), "GroupBox2",
                     QStringLiteral("Выберите тест для прохождения"));
    auto *h2 = new QHBoxLayout(g2);
    m_variants = named(new QComboBox, "ComboBox1", QStringLiteral("Вариант"));
    m_variants->setEditable(false);
    ChooseComboItemsBySelection(m_variants);
    h2->addWidget(m_variants, 1);
    m_viewVariant = named(new QToolButton, "SpeedButton16", QStringLiteral("Посмотреть вариант"));
    m_viewVariant->setToolTip(QStringLiteral("Посмотреть вариант"));
    m_icons.append({m_viewVariant, QStyle::SP_FileDialogContentsView});
    h2->addWidget(m_viewVariant);
    v->addWidget(g2);
    m_format = named(textLabel(QString(), 13), "LabelFormat");
    // hidden while it has nothing to say: the stretch below takes its
    // place, so nothing around it moves, and the first frame does not
    // wait for a face of that size that draws no text
    m_format->hide();
    v->addWidget(m_format);
    connect(m_variants, &QComboBox::currentIndexChanged, this, &StartPage::variantChanged);
    v->addStretch(1);

    auto *h = new QHBoxLayout;
    auto icon = [&](const char *name, const QString &hint, QStyle::StandardPixmap px) {
        auto *b = named(new QToolButton, name, hint);
        b->setToolTip(hint);
        m_icons.append({b, px});
        b->setIconSize(QSize(24, 24));
        h->addWidget(b);
        return b;
    };
    QToolButton *net = icon("SpeedButton4", QStringLiteral("Настройка подключения программы к сети Интернет"),
                            QStyle::SP_DriveNetIcon);
    m_help = icon("SpeedButton17", QStringLiteral("Справка"), QStyle::SP_DialogHelpButton);
    QToolButton *updates =
        icon("SpeedButton19", QStringLiteral("Проверить обновления"), QStyle::SP_BrowserReload);
    h->addStretch(1);
    QPushButton *records = addButton(h, "BitBtn2", QStringLiteral("Открыть записи ответов"));
    QPushButton *saveRecords =
        addButton(h, "SaveRecordsBundle", QStringLiteral("Сохранить ответы для учителя…"));
    saveRecords->setToolTip(QStringLiteral("Сохранить записи ответов ученика одним архивом для учителя"));
    m_next = addButton(h, "Button5", QString::fromUtf8(kNextText));
    m_next->setEnabled(false);
    v->addLayout(h);

    connect(net, &QToolButton::clicked, this, &StartPage::netSettingsRequested);
    connect(m_viewVariant, &QToolButton::clicked, this, &StartPage::viewVariantRequested);
    m_help->installEventFilter(this); // pops up on mouse-down
    connect(updates, &QToolButton::clicked, this, &StartPage::updateCheckRequested);
    connect(records, &QPushButton::clicked, this, &StartPage::openRecordsRequested);
    connect(saveRecords, &QPushButton::clicked, this, &StartPage::saveRecordsRequested);
    connect(m_next, &QPushButton::clicked, this, &StartPage::nextRequested);
    connect(m_surname, &QLineEdit::returnPressed, m_firstName, qOverload<>(&QWidget::setFocus));
    connect(m_firstName, &QLineEdit::returnPressed, m_class, qOverload<>(&QWidget::setFocus));
    connect(m_class, &QLineEdit::returnPressed, this, &StartPage::identityDone);
}

void StartPage::showIcons(const QStyle *style)
{
    for (const auto &[button, px] : std::as_const(m_icons))
        button->setIcon(style->standardIcon(px));
}

void StartPage::setNextHint(const QString &hint)
{
    m_next->setEnabled(hint.isEmpty());
    m_next->setToolTip(hint);
    m_next->setAccessibleDescription(hint);
}

void StartPage::showFormat(const QString &text)
{
    m_format->setText(text);
    m_format->setAccessibleName(text);
    m_format->setVisible(!text.isEmpty());
}

void StartPage::clearIdentity()
{
    m_surname->clear();
    m_firstName->clear();
    m_class->clear();
    m_next->setEnabled(false);
}

bool StartPage::eventFilter(QObject *obj, QEvent *ev)
{
    if ((obj == m_surname || obj == m_firstName || obj == m_class) && ev->type() == QEvent::KeyRelease)
        emit identityChanged();
    if (obj == m_help && ev->type() == QEvent::MouseButtonPress) {
        emit helpMenuRequested();
        return true;
    }
    return QWidget::eventFilter(obj, ev);
}
