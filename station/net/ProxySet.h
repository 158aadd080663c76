#pragma once
// Network settings dialog TForm6 ("Настройка сети"): switches the proxy on or
// off and holds its address, port and credentials. Not modal: the main
// window is disabled while it is open and enabled again when it closes.
// The fields follow the check boxes whatever changes them. OK stores
// nothing while the proxy is on and its port is not 1 to 65535: it says so
// and puts the focus back into the port field.

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm6 : public QDialog {
    Q_OBJECT
public:
    // settingsFile: full path of setting.ini. mainWindow: the window that is
    // disabled while the dialog is open (may be null); also the parent.
    TForm6(const QString &settingsFile, QWidget *mainWindow = nullptr);

    // The main window's network button: disables the main window and shows
    // the dialog.
    void ShowFromMainWindow();
    // One-time pre-fill at start-up: the on-show steps, except that an
    // absent ProxyCon counts as "True".
    void Prefill();

    QLabel *Label1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

public slots:
    void FormShow();
    void CheckBox1Click();
    void CheckBox2Click();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill(const QString &proxyConDefault);
    void setProxyControlsEnabled(bool on);
    void setAuthControlsEnabled(bool on);
    void FormClose();

    QString m_settings;
    QPointer<QWidget> m_main;
};
