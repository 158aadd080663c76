#include "ProxySet.h"

#include "IniFile.h"
#include "NetMessages.h"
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

NetworkDialog::NetworkDialog(const QString &settingsFile, QWidget *mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_settings(settingsFile),
      m_main(mainWindow)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Настройка сети"));
    setModal(false);

    introLabel = named(new QLabel(QStringLiteral("Здесь вы можете настроить соединение программы "
                                                 "VemloЕГЭ English Персональный с сетью Интернет."),
                                  this),
                       "Label1");
    introLabel->setWordWrap(true);
    useProxyBox =
        named(new QCheckBox(QStringLiteral("Выполнять подключение через прокси-сервер"), this), "CheckBox1");
    proxyGroup = named(new QGroupBox(QStringLiteral("Данные прокси-сервера:"), this), "GroupBox1");
    addressLabel = named(new QLabel(QStringLiteral("Адрес:"), proxyGroup), "Label2");
    proxyAddressEdit = named(new QLineEdit(proxyGroup), "Edit1");
    portLabel = named(new QLabel(QStringLiteral("Порт:"), proxyGroup), "Label3");
    proxyPortEdit = named(new QLineEdit(proxyGroup), "Edit2");
    proxyAuthBox = named(
        new QCheckBox(QStringLiteral("На прокси сервере необходима авторизация"), proxyGroup), "CheckBox2");
    loginLabel = named(new QLabel(QStringLiteral("Логин:"), proxyGroup), "Label4");
    proxyLoginEdit = named(new QLineEdit(proxyGroup), "Edit3");
    passwordLabel = named(new QLabel(QStringLiteral("Пароль:"), proxyGroup), "Label5");
    proxyPasswordEdit = named(new QLineEdit(proxyGroup), "Edit4");
    proxyPasswordEdit->setEchoMode(QLineEdit::Password);
    proxyAddressEdit->setAccessibleName(QStringLiteral("Адрес прокси-сервера"));
    proxyPortEdit->setAccessibleName(QStringLiteral("Порт прокси-сервера"));
    proxyPortEdit->setAccessibleDescription(QStringLiteral("Только цифры"));
    proxyLoginEdit->setAccessibleName(QStringLiteral("Логин на прокси-сервере"));
    proxyPasswordEdit->setAccessibleName(QStringLiteral("Пароль на прокси-сервере"));
    okButton = named(new QPushButton(QStringLiteral("OK"), this), "BitBtn1");
    cancelButton = named(new QPushButton(QStringLiteral("Отмена"), this), "BitBtn2");
    okButton->setAccessibleDescription(QStringLiteral("Сохранить настройки сети и закрыть окно"));
    cancelButton->setAccessibleDescription(QStringLiteral("Закрыть окно без сохранения"));
    addressLabel->setBuddy(proxyAddressEdit);
    portLabel->setBuddy(proxyPortEdit);
    loginLabel->setBuddy(proxyLoginEdit);
    passwordLabel->setBuddy(proxyPasswordEdit);
    loginLabel->setEnabled(false);
    proxyLoginEdit->setEnabled(false);
    passwordLabel->setEnabled(false);
    proxyPasswordEdit->setEnabled(false);
    proxyPortEdit->installEventFilter(this);

    auto *grid = new QGridLayout(proxyGroup);
    grid->addWidget(addressLabel, 0, 0);
    grid->addWidget(proxyAddressEdit, 0, 1);
    grid->addWidget(portLabel, 1, 0);
    grid->addWidget(proxyPortEdit, 1, 1);
    grid->addWidget(proxyAuthBox, 2, 0, 1, 2);
    grid->addWidget(loginLabel, 3, 0);
    grid->addWidget(proxyLoginEdit, 3, 1);
    grid->addWidget(passwordLabel, 4, 0);
    grid->addWidget(proxyPasswordEdit, 4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto *top = new QVBoxLayout(this);
    top->addWidget(introLabel);
    top->addWidget(useProxyBox);
    top->addWidget(proxyGroup);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    // toggled, not clicked: the fields follow every change of a box, also
    // one made by a screen reader's toggle action or by code.
    connect(useProxyBox, &QCheckBox::toggled, this, &NetworkDialog::followProxyBox);
    connect(proxyAuthBox, &QCheckBox::toggled, this, &NetworkDialog::followAuthBox);
    connect(okButton, &QPushButton::clicked, this, &NetworkDialog::save);
    connect(cancelButton, &QPushButton::clicked, this, &NetworkDialog::cancel);
}

void NetworkDialog::ShowFromMainWindow()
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

void NetworkDialog::setAuthControlsEnabled(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(loginLabel), static_cast<QWidget *>(passwordLabel),
                       static_cast<QWidget *>(proxyLoginEdit), static_cast<QWidget *>(proxyPasswordEdit)})
        w->setEnabled(on);
}

void NetworkDialog::setProxyControlsEnabled(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(proxyGroup), static_cast<QWidget *>(addressLabel),
                       static_cast<QWidget *>(portLabel), static_cast<QWidget *>(proxyAddressEdit),
                       static_cast<QWidget *>(proxyPortEdit), static_cast<QWidget *>(proxyAuthBox)})
        w->setEnabled(on);
}

void NetworkDialog::fill(const QString &proxyConDefault)
{
    if (IniReadString(m_settings, kOptions, QStringLiteral("ProxyCon"), proxyConDefault) != kTrue) {
        useProxyBox->setChecked(false);
        setProxyControlsEnabled(false);
        setAuthControlsEnabled(false);
        return;
    }
    useProxyBox->setChecked(true);
    setProxyControlsEnabled(true);
    proxyAddressEdit->setText(
        IniReadString(m_settings, kOptions, QStringLiteral("ProxyIP"), QStringLiteral("127.0.0.1")));
    proxyPortEdit->setText(
        IniReadString(m_settings, kOptions, QStringLiteral("ProxyPort"), QStringLiteral("3128")));
    proxyLoginEdit->setText(IniReadString(m_settings, kOptions, QStringLiteral("ProxyLogin"), QString()));
    proxyPasswordEdit->setText(
        UnprotectPassword(IniReadString(m_settings, kOptions, QStringLiteral("ProxyPassword"), QString())));
    const bool auth =
        IniReadString(m_settings, kOptions, QStringLiteral("ProxyAuth"), kFalse) == kTrue;
    proxyAuthBox->setChecked(auth);
    setAuthControlsEnabled(auth);
}

void NetworkDialog::loadSettings()
{
    fill(kFalse);
}

void NetworkDialog::Prefill()
{
    fill(kTrue);
}

void NetworkDialog::showEvent(QShowEvent *event)
{
    loadSettings();
    QDialog::showEvent(event);
}

void NetworkDialog::followProxyBox()
{
    const bool on = useProxyBox->isChecked();
    setProxyControlsEnabled(on);
    setAuthControlsEnabled(on && proxyAuthBox->isChecked());
}

void NetworkDialog::followAuthBox()
{
    setAuthControlsEnabled(proxyAuthBox->isChecked());
}

void NetworkDialog::save()
{
    // Nothing is written unless every field in use holds what it may hold;
    // the dialog stays open with the faulty field in focus.
    if (useProxyBox->isChecked() && !IsProxyPort(proxyPortEdit->text())) {
        ShowNetMessage(NetMsgKind::Error, windowTitle(), ProxyPortMessage(proxyPortEdit->text()));
        proxyPortEdit->setFocus(Qt::OtherFocusReason);
        proxyPortEdit->selectAll();
        return;
    }
    if (useProxyBox->isChecked()) {
        IniWriteString(m_settings, kOptions, QStringLiteral("ProxyCon"), kTrue);
        IniWriteString(m_settings, kOptions, QStringLiteral("ProxyIP"), proxyAddressEdit->text());
        IniWriteString(m_settings, kOptions, QStringLiteral("ProxyPort"), proxyPortEdit->text());
        if (proxyAuthBox->isChecked()) {
            IniWriteString(m_settings, kOptions, QStringLiteral("ProxyAuth"), kTrue);
            IniWriteString(m_settings, kOptions, QStringLiteral("ProxyLogin"), proxyLoginEdit->text());
            IniWriteString(m_settings, kOptions, QStringLiteral("ProxyPassword"),
                           ProtectPassword(proxyPasswordEdit->text()));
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

void NetworkDialog::cancel()
{
    close();
}

void NetworkDialog::releaseMainWindow()
{
    if (m_main)
        m_main->setEnabled(true);
}

void NetworkDialog::hideEvent(QHideEvent *event)
{
    // Every way of closing (OK, "Отмена", the close box, Escape) hides the
    // dialog, so the main window is enabled again here.
    releaseMainWindow();
    QDialog::hideEvent(event);
}

bool NetworkDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == proxyPortEdit && event->type() == QEvent::KeyPress) {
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
