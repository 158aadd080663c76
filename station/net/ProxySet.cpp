#include "ProxySet.h"

#include "NetMessages.h"
#include "Param.h"
#include "ProtectedPassword.h"
#include "ProxyInput.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kOptions = QStringLiteral("options");
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

// A control under its designer name; what a screen reader says comes from
// its text, or is set where a text does not say enough.
template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

TForm6::TForm6(const QString &settingsFile, QWidget *mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_settings(settingsFile),
      m_main(mainWindow)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Настройка сети"));
    setModal(false);

    Label1 = named(new QLabel(QStringLiteral("Здесь вы можете настроить соединение программы "
                                             "VemloЕГЭ English Персональный с сетью Интернет."),
                              this),
                   "Label1");
    Label1->setWordWrap(true);
    CheckBox1 = named(new QCheckBox(QStringLiteral("Выполнять подключение через прокси-сервер"), this),
                      "CheckBox1");
    GroupBox1 = named(new QGroupBox(QStringLiteral("Данные прокси-сервера:"), this), "GroupBox1");
    Label2 = named(new QLabel(QStringLiteral("Адрес:"), GroupBox1), "Label2");
    Edit1 = named(new QLineEdit(GroupBox1), "Edit1");
    Label3 = named(new QLabel(QStringLiteral("Порт:"), GroupBox1), "Label3");
    Edit2 = named(new QLineEdit(GroupBox1), "Edit2");
    CheckBox2 = named(new QCheckBox(QStringLiteral("На прокси сервере необходима авторизация"), GroupBox1),
                      "CheckBox2");
    Label4 = named(new QLabel(QStringLiteral("Логин:"), GroupBox1), "Label4");
    Edit3 = named(new QLineEdit(GroupBox1), "Edit3");
    Label5 = named(new QLabel(QStringLiteral("Пароль:"), GroupBox1), "Label5");
    Edit4 = named(new QLineEdit(GroupBox1), "Edit4");
    Edit4->setEchoMode(QLineEdit::Password);
    Edit1->setAccessibleName(QStringLiteral("Адрес прокси-сервера"));
    Edit2->setAccessibleName(QStringLiteral("Порт прокси-сервера"));
    Edit2->setAccessibleDescription(QStringLiteral("Только цифры"));
    Edit3->setAccessibleName(QStringLiteral("Логин на прокси-сервере"));
    Edit4->setAccessibleName(QStringLiteral("Пароль на прокси-сервере"));
    BitBtn1 = named(new QPushButton(QStringLiteral("OK"), this), "BitBtn1");
    BitBtn2 = named(new QPushButton(QStringLiteral("Отмена"), this), "BitBtn2");
    BitBtn1->setAccessibleDescription(QStringLiteral("Сохранить настройки сети и закрыть окно"));
    BitBtn2->setAccessibleDescription(QStringLiteral("Закрыть окно без сохранения"));
    Label2->setBuddy(Edit1);
    Label3->setBuddy(Edit2);
    Label4->setBuddy(Edit3);
    Label5->setBuddy(Edit4);
    Label4->setEnabled(false);
    Edit3->setEnabled(false);
    Label5->setEnabled(false);
    Edit4->setEnabled(false);
    Edit2->installEventFilter(this);

    auto *grid = new QGridLayout(GroupBox1);
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(CheckBox2, 2, 0, 1, 2);
    grid->addWidget(Label4, 3, 0);
    grid->addWidget(Edit3, 3, 1);
    grid->addWidget(Label5, 4, 0);
    grid->addWidget(Edit4, 4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *top = new QVBoxLayout(this);
    top->addWidget(Label1);
    top->addWidget(CheckBox1);
    top->addWidget(GroupBox1);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    // toggled, not clicked: the fields follow every change of a box, also
    // one made by a screen reader's toggle action or by code.
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm6::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm6::CheckBox2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm6::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm6::BitBtn2Click);
}

void TForm6::ShowFromMainWindow()
{
    if (m_main)
        m_main->setEnabled(false);
    show();
    // A window child stays usable while its parent is disabled only when
    // enabled explicitly.
    setEnabled(true);
    raise();
    activateWindow();
}

void TForm6::setAuthControlsEnabled(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(Label4), static_cast<QWidget *>(Label5),
                       static_cast<QWidget *>(Edit3), static_cast<QWidget *>(Edit4)})
        w->setEnabled(on);
}

void TForm6::setProxyControlsEnabled(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(GroupBox1), static_cast<QWidget *>(Label2),
                       static_cast<QWidget *>(Label3), static_cast<QWidget *>(Edit1),
                       static_cast<QWidget *>(Edit2), static_cast<QWidget *>(CheckBox2)})
        w->setEnabled(on);
}

void TForm6::fill(const QString &proxyConDefault)
{
    if (IniReadString(m_settings, kOptions, QStringLiteral("ProxyCon"), proxyConDefault) != kTrue) {
        CheckBox1->setChecked(false);
        setProxyControlsEnabled(false);
        setAuthControlsEnabled(false);
        return;
    }
    CheckBox1->setChecked(true);
    setProxyControlsEnabled(true);
    Edit1->setText(IniReadString(m_settings, kOptions, QStringLiteral("ProxyIP"),
                                 QStringLiteral("127.0.0.1")));
    Edit2->setText(IniReadString(m_settings, kOptions, QStringLiteral("ProxyPort"),
                                 QStringLiteral("3128")));
    Edit3->setText(IniReadString(m_settings, kOptions, QStringLiteral("ProxyLogin"), QString()));
    Edit4->setText(UnprotectPassword(
        IniReadString(m_settings, kOptions, QStringLiteral("ProxyPassword"), QString())));
    const bool auth =
        IniReadString(m_settings, kOptions, QStringLiteral("ProxyAuth"), kFalse) == kTrue;
    CheckBox2->setChecked(auth);
    setAuthControlsEnabled(auth);
}

void TForm6::FormShow()
{
    fill(kFalse);
}

void TForm6::Prefill()
{
    fill(kTrue);
}

void TForm6::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TForm6::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    setProxyControlsEnabled(on);
    setAuthControlsEnabled(on && CheckBox2->isChecked());
}

void TForm6::CheckBox2Click()
{
    setAuthControlsEnabled(CheckBox2->isChecked());
}

void TForm6::BitBtn1Click()
{
    // Nothing is written unless every field in use holds what it may hold;
    // the dialog stays open with the faulty field in focus.
    if (CheckBox1->isChecked() && !IsProxyPort(Edit2->text())) {
        ShowNetMessage(NetMsgKind::Error, windowTitle(), ProxyPortMessage(Edit2->text()));
        Edit2->setFocus(Qt::OtherFocusReason);
        Edit2->selectAll();
        return;
    }
    if (CheckBox1->isChecked()) {
        IniWriteString(m_settings, kOptions, QStringLiteral("ProxyCon"), kTrue);
        IniWriteString(m_settings, kOptions, QStringLiteral("ProxyIP"), Edit1->text());
        IniWriteString(m_settings, kOptions, QStringLiteral("ProxyPort"), Edit2->text());
        if (CheckBox2->isChecked()) {
            IniWriteString(m_settings, kOptions, QStringLiteral("ProxyAuth"), kTrue);
            IniWriteString(m_settings, kOptions, QStringLiteral("ProxyLogin"), Edit3->text());
            IniWriteString(m_settings, kOptions, QStringLiteral("ProxyPassword"),
                           ProtectPassword(Edit4->text()));
        } else {
            IniWriteString(m_settings, kOptions, QStringLiteral("ProxyAuth"), kFalse);
        }
    } else {
        IniWriteString(m_settings, kOptions, QStringLiteral("ProxyCon"), kFalse);
        IniWriteString(m_settings, kOptions, QStringLiteral("ProxyIP"), QString());
        IniWriteString(m_settings, kOptions, QStringLiteral("ProxyPort"), QString());
        IniWriteString(m_settings, kOptions, QStringLiteral("ProxyLogin"), QString());
        IniWriteString(m_settings, kOptions, QStringLiteral("ProxyPassword"), QString());
    }
    close();
}

void TForm6::BitBtn2Click()
{
    close();
}

void TForm6::FormClose()
{
    if (m_main)
        m_main->setEnabled(true);
}

void TForm6::hideEvent(QHideEvent *event)
{
    // Every way of closing (OK, "Отмена", the close box, Escape) hides the
    // dialog, so the main window is enabled again here.
    FormClose();
    QDialog::hideEvent(event);
}

bool TForm6::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit2 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        if (key->key() == Qt::Key_Backspace || text.isEmpty())
            return false;
        switch (key->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return false;
        default:
            break;
        }
        for (QChar c : text)
            if (c < u'0' || c > u'9')
                return true; // discarded
        return false;
    }
    return QDialog::eventFilter(watched, event);
}
