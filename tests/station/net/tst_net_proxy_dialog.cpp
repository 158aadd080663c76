// Network settings dialog: what it shows, what its check boxes
// enable however they are changed, the port field's key filter and its
// check on OK, and what OK and "Отмена" store.

#include "NetMessages.h"
#include "Param.h"
#include "ProtectedPassword.h"
#include "ProxySet.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kOpt = QStringLiteral("options");
using Settings = QList<QPair<QString, QString>>;
using Stored = QMap<QString, QString>; // key -> expected value; "<absent>" for none
const QString kAbsent = QStringLiteral("<absent>");

// Changes a check box the way a user, a screen reader or code does.
void flip(QCheckBox *box, const QString &how)
{
    if (how == QLatin1String("click")) {
        box->click();
    } else if (how == QLatin1String("mouse")) {
        QTest::mouseClick(box, Qt::LeftButton);
    } else if (how == QLatin1String("space key")) {
        QTest::keyClick(box, Qt::Key_Space);
    } else if (how == QLatin1String("accessible toggle")) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
        QVERIFY(iface && iface->actionInterface());
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    } else if (how == QLatin1String("setChecked")) {
        box->setChecked(!box->isChecked());
    } else {
        QFAIL(qPrintable(how));
    }
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}
} // namespace

class TestProxyDialog : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString settings() const { return m_dir.filePath(QStringLiteral("setting.ini")); }
    void store(const Settings &s)
    {
        QFile::remove(settings());
        for (const auto &kv : s)
            IniWriteString(settings(), kOpt, kv.first, kv.second);
    }
    static QList<QWidget *> proxyControls(NetworkDialog &f)
    {
        return {f.proxyGroup,       f.addressLabel,  f.portLabel,
                f.proxyAddressEdit, f.proxyPortEdit, f.proxyAuthBox};
    }
    static QList<QWidget *> authControls(NetworkDialog &f)
    {
        return {f.loginLabel, f.passwordLabel, f.proxyLoginEdit, f.proxyPasswordEdit};
    }

private slots:
    // Each control answers to its designer name, which the accessibility
    // bus and the end-to-end scripts look it up by.
    void designerNames()
    {
        NetworkDialog f(settings());
        QCOMPARE(f.objectName(), QStringLiteral("Form6"));
        const QList<QPair<QWidget *, const char *>> controls = {
            {f.introLabel, "Label1"},    {f.useProxyBox, "CheckBox1"},  {f.proxyGroup, "GroupBox1"},
            {f.addressLabel, "Label2"},  {f.proxyAddressEdit, "Edit1"}, {f.portLabel, "Label3"},
            {f.proxyPortEdit, "Edit2"},  {f.proxyAuthBox, "CheckBox2"}, {f.loginLabel, "Label4"},
            {f.proxyLoginEdit, "Edit3"}, {f.passwordLabel, "Label5"},   {f.proxyPasswordEdit, "Edit4"},
            {f.okButton, "BitBtn1"},     {f.cancelButton, "BitBtn2"}};
        for (const auto &[w, name] : controls) {
            QVERIFY2(w, name);
            QCOMPARE(w->objectName(), QString::fromLatin1(name));
            QCOMPARE(f.findChild<QWidget *>(QString::fromLatin1(name)), w);
        }
    }

    void texts()
    {
        NetworkDialog f(settings());
        QCOMPARE(f.windowTitle(), QStringLiteral("Настройка сети"));
        const QList<QPair<QString, QString>> expected = {
            {"Label1", "Здесь вы можете настроить соединение программы VemloЕГЭ English "
                       "Персональный с сетью Интернет."},
            {"CheckBox1", "Выполнять подключение через прокси-сервер"},
            {"GroupBox1", "Данные прокси-сервера:"},
            {"Label2", "Адрес:"},
            {"Label3", "Порт:"},
            {"CheckBox2", "На прокси сервере необходима авторизация"},
            {"Label4", "Логин:"},
            {"Label5", "Пароль:"},
            {"BitBtn1", "OK"},
            {"BitBtn2", "Отмена"}};
        for (const auto &e : expected) {
            QWidget *w = f.findChild<QWidget *>(e.first);
            QVERIFY2(w, qPrintable(e.first));
            QString text;
            if (auto *l = qobject_cast<QLabel *>(w)) text = l->text();
            else if (auto *b = qobject_cast<QAbstractButton *>(w)) text = b->text();
            else if (auto *g = qobject_cast<QGroupBox *>(w)) text = g->title();
            QCOMPARE(text, e.second);
        }
        QCOMPARE(f.proxyPasswordEdit->echoMode(), QLineEdit::Password);
        for (QLineEdit *e : {f.proxyAddressEdit, f.proxyPortEdit, f.proxyLoginEdit, f.proxyPasswordEdit})
            QVERIFY(e->text().isEmpty());
        for (QWidget *w : authControls(f))
            QVERIFY(!w->isEnabled());
    }

    void onShow_data()
    {
        QTest::addColumn<Settings>("stored");
        QTest::addColumn<bool>("prefill"); // start-up pre-fill instead of showing
        QTest::addColumn<bool>("proxyOn");
        QTest::addColumn<bool>("authOn");
        QTest::addColumn<QStringList>("edits"); // address, port, login, password
        const QString pw = ProtectPassword(QStringLiteral("pw"));
        QTest::newRow("no settings") << Settings{} << false << false << false
                                     << QStringList{"", "", "", ""};
        QTest::newRow("no settings, pre-fill") << Settings{} << true << true << false
                                               << QStringList{"127.0.0.1", "3128", "", ""};
        QTest::newRow("true in lower case is off") << Settings{{"ProxyCon", "true"}} << false << false
                                                   << false << QStringList{"", "", "", ""};
        QTest::newRow("stored off, pre-fill") << Settings{{"ProxyCon", "False"}} << true << false
                                              << false << QStringList{"", "", "", ""};
        QTest::newRow("on with login")
            << Settings{{"ProxyCon", "True"}, {"ProxyIP", "10.0.0.5"}, {"ProxyPort", "8080"},
                        {"ProxyAuth", "True"}, {"ProxyLogin", "bob"}, {"ProxyPassword", pw}}
            << false << true << true << QStringList{"10.0.0.5", "8080", "bob", "pw"};
        QTest::newRow("on, login off still fills the fields")
            << Settings{{"ProxyCon", "True"}, {"ProxyAuth", "False"}, {"ProxyLogin", "bob"},
                        {"ProxyPassword", pw}}
            << false << true << false << QStringList{"127.0.0.1", "3128", "bob", "pw"};
        QTest::newRow("empty stored port shows empty")
            << Settings{{"ProxyCon", "True"}, {"ProxyPort", ""}} << false << true << false
            << QStringList{"127.0.0.1", "", "", ""};
        QTest::newRow("damaged password shows empty")
            << Settings{{"ProxyCon", "True"}, {"ProxyAuth", "True"}, {"ProxyPassword", "@@@"}}
            << false << true << true << QStringList{"127.0.0.1", "3128", "", ""};
    }
    void onShow()
    {
        QFETCH(Settings, stored);
        QFETCH(bool, prefill);
        QFETCH(bool, proxyOn);
        QFETCH(bool, authOn);
        QFETCH(QStringList, edits);
        store(stored);
        QMainWindow main;
        NetworkDialog f(settings(), &main);
        if (prefill)
            f.Prefill();
        else
            f.ShowFromMainWindow();
        QCOMPARE(f.useProxyBox->isChecked(), proxyOn);
        for (QWidget *w : proxyControls(f))
            QCOMPARE(w->isEnabled(), proxyOn);
        for (QWidget *w : authControls(f))
            QCOMPARE(w->isEnabled(), authOn);
        QCOMPARE(f.proxyAuthBox->isChecked(), authOn);
        QCOMPARE((QStringList{f.proxyAddressEdit->text(), f.proxyPortEdit->text(), f.proxyLoginEdit->text(),
                              f.proxyPasswordEdit->text()}),
                 edits);
        if (!prefill) {
            QVERIFY(!main.isEnabled());
            QVERIFY(f.isEnabled());
            f.cancelButton->click();
            QVERIFY(main.isEnabled());
        }
    }

    // Pre-fill then showing: the proxy off but the defaults standing in the
    // disabled fields.
    void prefillThenShow()
    {
        store({});
        NetworkDialog f(settings());
        f.Prefill();
        f.show();
        QVERIFY(!f.useProxyBox->isChecked());
        QCOMPARE(f.proxyAddressEdit->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(f.proxyPortEdit->text(), QStringLiteral("3128"));
        QVERIFY(!f.proxyAddressEdit->isEnabled());
    }

    void checkBoxes_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"click", "mouse", "space key", "accessible toggle", "setChecked"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void checkBoxes()
    {
        QFETCH(QString, how);
        store({});
        NetworkDialog f(settings());
        f.show();
        QVERIFY(!f.proxyAddressEdit->isEnabled());
        flip(f.useProxyBox, how);
        QVERIFY(f.useProxyBox->isChecked());
        for (QWidget *w : proxyControls(f))
            QVERIFY(w->isEnabled());
        for (QWidget *w : authControls(f))
            QVERIFY(!w->isEnabled());
        flip(f.proxyAuthBox, how);
        QVERIFY(f.proxyAuthBox->isChecked());
        for (QWidget *w : authControls(f))
            QVERIFY(w->isEnabled());
        flip(f.useProxyBox, how); // off: all ten disabled
        QVERIFY(!f.useProxyBox->isChecked());
        for (QWidget *w : proxyControls(f) + authControls(f))
            QVERIFY(!w->isEnabled());
        flip(f.useProxyBox, how); // on again with login ticked
        for (QWidget *w : proxyControls(f) + authControls(f))
            QVERIFY(w->isEnabled());
        flip(f.proxyAuthBox, how);
        QVERIFY(!f.proxyAuthBox->isChecked());
        for (QWidget *w : authControls(f))
            QVERIFY(!w->isEnabled());
    }

    // A box ticked through the accessibility interface is what OK stores.
    void accessibleToggleThenOk()
    {
        store({{"ProxyCon", "False"}});
        QMainWindow main;
        NetworkDialog f(settings(), &main);
        f.ShowFromMainWindow();
        flip(f.useProxyBox, QStringLiteral("accessible toggle"));
        flip(f.proxyAuthBox, QStringLiteral("accessible toggle"));
        f.proxyAddressEdit->setText("proxy.school");
        f.proxyPortEdit->setText("8080");
        f.proxyLoginEdit->setText("teacher");
        f.okButton->click();
        QVERIFY(f.isHidden());
        QCOMPARE(IniReadString(settings(), kOpt, "ProxyCon", kAbsent), QStringLiteral("True"));
        QCOMPARE(IniReadString(settings(), kOpt, "ProxyPort", kAbsent), QStringLiteral("8080"));
        QCOMPARE(IniReadString(settings(), kOpt, "ProxyAuth", kAbsent), QStringLiteral("True"));
        QCOMPARE(IniReadString(settings(), kOpt, "ProxyLogin", kAbsent), QStringLiteral("teacher"));
    }

    void portKeyFilter_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("digits") << "" << "8080" << "8080";
        QTest::newRow("letters discarded") << "31" << "2a8b" << "3128";
        QTest::newRow("signs and blanks discarded") << "" << "-1 2.3" << "123";
        QTest::newRow("Cyrillic discarded") << "80" << "восемь" << "80";
    }
    void portKeyFilter()
    {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        store({{"ProxyCon", "True"}});
        NetworkDialog f(settings());
        f.show();
        f.proxyPortEdit->setText(start);
        f.proxyPortEdit->setFocus();
        for (QChar c : typed) {
            if (c.unicode() < 128) {
                QTest::keyClick(f.proxyPortEdit, c.toLatin1());
            } else {
                // Characters beyond ASCII as a keyboard layout delivers them.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(f.proxyPortEdit, &press);
                QApplication::sendEvent(f.proxyPortEdit, &release);
            }
        }
        QCOMPARE(f.proxyPortEdit->text(), result);
    }
    void portBackspace()
    {
        store({{"ProxyCon", "True"}});
        NetworkDialog f(settings());
        f.show();
        f.proxyPortEdit->setText("3128");
        f.proxyPortEdit->setCursorPosition(4);
        QTest::keyClick(f.proxyPortEdit, Qt::Key_Backspace);
        QCOMPARE(f.proxyPortEdit->text(), QStringLiteral("312"));
    }

    void okStores_data()
    {
        QTest::addColumn<Settings>("before");
        QTest::addColumn<bool>("proxy");
        QTest::addColumn<bool>("auth");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<Stored>("after");
        const Settings old{{"ProxyCon", "True"}, {"ProxyIP", "1.2.3.4"}, {"ProxyPort", "99"},
                           {"ProxyAuth", "True"}, {"ProxyLogin", "old"},
                           {"ProxyPassword", ProtectPassword("oldpw")}};
        QTest::newRow("proxy off clears, keeps ProxyAuth")
            << old << false << false << QStringList{"x", "1", "u", "p"}
            << Stored{{"ProxyCon", "False"}, {"ProxyIP", ""}, {"ProxyPort", ""}, {"ProxyAuth", "True"},
                      {"ProxyLogin", ""}, {"ProxyPassword", ""}};
        QTest::newRow("proxy on, login off keeps credentials")
            << old << true << false << QStringList{"10.0.0.1", "8080", "new", "newpw"}
            << Stored{{"ProxyCon", "True"},   {"ProxyIP", "10.0.0.1"}, {"ProxyPort", "8080"},
                      {"ProxyAuth", "False"}, {"ProxyLogin", "old"},   {"ProxyPassword", "=oldpw"}};
        QTest::newRow("proxy and login on")
            << Settings{} << true << true << QStringList{"proxy", "3128", "ученик", "пароль"}
            << Stored{{"ProxyCon", "True"}, {"ProxyIP", "proxy"}, {"ProxyPort", "3128"},
                      {"ProxyAuth", "True"}, {"ProxyLogin", "ученик"}, {"ProxyPassword", "=пароль"}};
        QTest::newRow("plain Base64 password is stored protected after OK")
            << Settings{{"ProxyCon", "True"}, {"ProxyAuth", "True"},
                        {"ProxyPassword", QString::fromLatin1(QByteArray("plain").toBase64())}}
            << true << true << QStringList{"h", "1", "u", "<keep>"}
            << Stored{{"ProxyPassword", "=plain"}};
    }
    void okStores()
    {
        QFETCH(Settings, before);
        QFETCH(bool, proxy);
        QFETCH(bool, auth);
        QFETCH(QStringList, edits);
        QFETCH(Stored, after);
        store(before);
        QMainWindow main;
        NetworkDialog f(settings(), &main);
        f.ShowFromMainWindow();
        if (f.useProxyBox->isChecked() != proxy)
            f.useProxyBox->click();
        if (proxy && f.proxyAuthBox->isChecked() != auth)
            f.proxyAuthBox->click();
        QList<QLineEdit *> fields{f.proxyAddressEdit, f.proxyPortEdit, f.proxyLoginEdit, f.proxyPasswordEdit};
        for (int i = 0; i < 4; ++i)
            if (edits[i] != QLatin1String("<keep>"))
                fields[i]->setText(edits[i]);
        f.okButton->click();
        QVERIFY(f.isHidden());
        QVERIFY(main.isEnabled());
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const QString stored = IniReadString(settings(), kOpt, it.key(), kAbsent);
            if (it.value().startsWith(u'=')) {
                // A password: stored protected, never in clear or plain Base64.
                const QString plain = it.value().mid(1);
                QVERIFY2(!stored.contains(plain), qPrintable(stored));
                QVERIFY(stored != QString::fromLatin1(plain.toUtf8().toBase64()));
                QCOMPARE(UnprotectPassword(stored), plain);
            } else {
                QCOMPARE(stored, it.value());
            }
        }
    }

    // The port is checked on OK while the proxy is on: a valid one is stored
    // as typed; anything else is refused with a message naming the field and
    // the range, the focus goes back to it and setting.ini stays as it was.
    void okChecksPort_data()
    {
        QTest::addColumn<bool>("proxy");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("1") << true << "1" << true;
        QTest::newRow("8080") << true << "8080" << true;
        QTest::newRow("3128") << true << "3128" << true;
        QTest::newRow("65535") << true << "65535" << true;
        QTest::newRow("leading zeros, five digits") << true << "00080" << true;
        QTest::newRow("0") << true << "0" << false;
        QTest::newRow("00000") << true << "00000" << false;
        QTest::newRow("65536") << true << "65536" << false;
        QTest::newRow("99999") << true << "99999" << false;
        QTest::newRow("312899999") << true << "312899999" << false;
        QTest::newRow("six digits with leading zeros") << true << "000080" << false;
        QTest::newRow("80a") << true << "80a" << false;
        QTest::newRow("empty") << true << "" << false;
        QTest::newRow("blank around") << true << " 8080 " << false;
        QTest::newRow("sign") << true << "+80" << false;
        QTest::newRow("negative") << true << "-1" << false;
        QTest::newRow("hexadecimal") << true << "0x50" << false;
        QTest::newRow("full-width digits") << true << "８０８０" << false;
        QTest::newRow("Arabic-Indic digits") << true << "٨٠٨٠" << false;
        // With the proxy off the port is not used and is stored empty.
        QTest::newRow("proxy off, port not checked") << false << "312899999" << true;
        QTest::newRow("proxy off, empty port") << false << "" << true;
    }
    void okChecksPort()
    {
        QFETCH(bool, proxy);
        QFETCH(QString, port);
        QFETCH(bool, accepted);
        const Settings before{{"ProxyCon", proxy ? "False" : "True"},
                              {"ProxyIP", "1.2.3.4"},
                              {"ProxyPort", "3128"},
                              {"ProxyAuth", "False"}};
        store(before);
        const QByteArray bytesBefore = fileBytes(settings());
        QStringList shown;
        SetNetMessageHandler([&](NetMsgKind kind, const QString &caption, const QString &text) {
            [&] { QCOMPARE(kind, NetMsgKind::Error); }();
            shown << caption + u'|' + text;
            return true;
        });
        QMainWindow main;
        NetworkDialog f(settings(), &main);
        f.ShowFromMainWindow();
        flip(f.useProxyBox, QStringLiteral("click"));
        QCOMPARE(f.useProxyBox->isChecked(), proxy);
        f.proxyAddressEdit->setText("10.0.0.1");
        f.proxyPortEdit->setText(port);
        f.okButton->click();
        SetNetMessageHandler(nullptr);
        if (accepted) {
            QVERIFY(shown.isEmpty());
            QVERIFY(f.isHidden());
            QVERIFY(main.isEnabled());
            QCOMPARE(IniReadString(settings(), kOpt, "ProxyCon", kAbsent),
                     proxy ? QStringLiteral("True") : QStringLiteral("False"));
            QCOMPARE(IniReadString(settings(), kOpt, "ProxyPort", kAbsent), proxy ? port : QString());
            QCOMPARE(IniReadString(settings(), kOpt, "ProxyIP", kAbsent),
                     proxy ? QStringLiteral("10.0.0.1") : QString());
            return;
        }
        QCOMPARE(shown.size(), 1);
        const QString message = shown.first();
        QVERIFY2(message.startsWith(QStringLiteral("Настройка сети|")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("«Порт:»")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("от 1 до 65535")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("не сохранены")), qPrintable(message));
        QCOMPARE(fileBytes(settings()), bytesBefore);
        // The dialog stays open for a correction, the faulty text selected.
        QVERIFY(f.isVisible());
        QVERIFY(!main.isEnabled());
        QCOMPARE(f.focusWidget(), f.proxyPortEdit);
        QCOMPARE(f.proxyPortEdit->selectedText(), port);
        QCOMPARE(f.proxyPortEdit->text(), port);
        // Corrected, the same OK stores it.
        f.proxyPortEdit->setText("8080");
        f.okButton->click();
        QVERIFY(f.isHidden());
        QCOMPARE(IniReadString(settings(), kOpt, "ProxyPort", kAbsent), QStringLiteral("8080"));
    }

    // Without a settings file a refused port leaves no file behind.
    void refusedPortWritesNoFile()
    {
        QFile::remove(settings());
        SetNetMessageHandler([](NetMsgKind, const QString &, const QString &) { return true; });
        NetworkDialog f(settings());
        f.show();
        f.useProxyBox->setChecked(true);
        f.proxyPortEdit->setText("65536");
        f.okButton->click();
        SetNetMessageHandler(nullptr);
        QVERIFY(f.isVisible());
        QVERIFY(!QFile::exists(settings()));
    }

    void cancelStoresNothing()
    {
        store({{"ProxyCon", "False"}});
        QFile::remove(settings());
        QMainWindow main;
        NetworkDialog f(settings(), &main);
        f.ShowFromMainWindow();
        f.useProxyBox->click();
        f.proxyAddressEdit->setText("changed");
        f.cancelButton->click();
        QVERIFY(!QFile::exists(settings()));
        QVERIFY(main.isEnabled());
        // The close box and Escape close it the same way.
        f.ShowFromMainWindow();
        QVERIFY(!main.isEnabled());
        QTest::keyClick(&f, Qt::Key_Escape);
        QVERIFY(f.isHidden());
        QVERIFY(main.isEnabled());
        f.ShowFromMainWindow();
        f.close();
        QVERIFY(main.isEnabled());
        QVERIFY(!QFile::exists(settings()));
    }
};

QTEST_MAIN(TestProxyDialog)
#include "tst_net_proxy_dialog.moc"
