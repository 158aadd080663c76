#pragma once
// Network settings dialog (designer name TForm6, "Настройка сети"):
// switches the proxy on or off and holds its address, port and credentials.
// Not modal: the main window is disabled while it is open and enabled again
// when it closes.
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

class NetworkDialog : public QDialog {
    Q_OBJECT
public:
    // settingsFile: full path of setting.ini. mainWindow: the window that is
    // disabled while the dialog is open (may be null); also the parent.
    NetworkDialog(const QString &settingsFile, QWidget *mainWindow = nullptr);

    // The main window's network button: disables the main window and shows
    // the dialog.
    void ShowFromMainWindow();
    // One-time pre-fill at start-up: the on-show steps, except that an
    // absent ProxyCon counts as "True".
    void Prefill();

    // The controls, each with its designer name as objectName.
    QLabel *introLabel = nullptr;           // "Label1"
    QCheckBox *useProxyBox = nullptr;       // "CheckBox1"
    QGroupBox *proxyGroup = nullptr;        // "GroupBox1"
    QLabel *addressLabel = nullptr;         // "Label2"
    QLineEdit *proxyAddressEdit = nullptr;  // "Edit1"
    QLabel *portLabel = nullptr;            // "Label3"
    QLineEdit *proxyPortEdit = nullptr;     // "Edit2"
    QCheckBox *proxyAuthBox = nullptr;      // "CheckBox2"
    QLabel *loginLabel = nullptr;           // "Label4"
    QLineEdit *proxyLoginEdit = nullptr;    // "Edit3"
    QLabel *passwordLabel = nullptr;        // "Label5"
    QLineEdit *proxyPasswordEdit = nullptr; // "Edit4"
    QPushButton *okButton = nullptr;        // "BitBtn1"
    QPushButton *cancelButton = nullptr;    // "BitBtn2"

public slots:
    void loadSettings(); // the on-show steps
    void followProxyBox();
    void followAuthBox();
    void save();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill(const QString &proxyConDefault);
    void setProxyControlsEnabled(bool on);
    void setAuthControlsEnabled(bool on);
    void releaseMainWindow();

    QString m_settings;
    QPointer<QWidget> m_main;
};
