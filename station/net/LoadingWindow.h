#pragma once
// Loading window TForm5 ("Загрузка...") and the pack download: at every start
// it makes sure the built-in pack is installed, asks the content server which
// packs the account has, downloads every missing variant, registers new packs
// in Variants.ini and fills the start page's variant list.
//
// A request that fails part-way (error status, cut connection, time-out, an
// answer too large) never leaves this window up: it closes, the main window
// is enabled, the installed packs are listed and one message tells the user.

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>

class NetClient;
class QComboBox;
class QLabel;
class QTimer;

// Pack numbers of a pack list answer: the comma-separated items between the
// first "<list>" and the first ",</list>"; empty items are skipped, and so is
// any item that is not a plain decimal number (it would become a folder name).
QStringList ParsePackList(const QString &response);

// Gives the local users group full access to a pack file through the file
// system (group "users" where it exists, read and write for the group).
// Failures are ignored; returns false when the permissions could not be set.
bool GrantUsersAccess(const QString &packFile);

// What the loading window needs from the main window.
struct LoadingContext {
    NetClient *net = nullptr;
    QString dataDir;                 // data folder, with trailing "/"
    QWidget *mainWindow = nullptr;   // disabled while the window is up
    QWidget *Edit1 = nullptr;        // surname field, focused at the end
    QComboBox *ComboBox1 = nullptr;  // variant list
    QWidget *SpeedButton16 = nullptr;
    QStringList *lstPack = nullptr;  // pack section names
    // Ends the program (after the main window has been closed where the
    // steps say so). Default: closes the main window and quits the event loop.
    std::function<void()> terminate;
};

class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(const LoadingContext &context, QWidget *parent = nullptr);

    // Upper bounds for what the server may send.
    static constexpr qint64 kMaxListBytes = 1024 * 1024;

    // Start-up: disables the main window, shows this window and starts Timer1.
    void StartLoading();

    // Paths of the pack store, relative to the data folder (stored form with
    // "\") and absolute (with "/").
    static QString relativePackFile(const QString &pack, int k);
    QString packFolder(const QString &pack) const;
    QString packFile(const QString &pack, int k) const;

    QLabel *Label1 = nullptr;
    QTimer *Timer1 = nullptr;

    // The message a failed download ends with.
    static QString failureCaption();
    static QString failureText();

public slots:
    void Timer1Timer();
    // Throws nothing: failures part-way go to the failure path. Returns false
    // when the start ended (failure or terminate) and Timer1Timer must stop.
    bool DownloadVariants();

protected:
    // No close box and no Escape: the window closes when its work is done.
    void reject() override {}
    void closeEvent(QCloseEvent *event) override;

private:
    struct Failed {
        QString why;
    };
    void showProgress(const QString &pack);
    void fetchVariant(const QString &pack, int k);
    void writePackList(const QString &pack, bool builtIn);
    void appendEmptyLine();
    void enableMainAndClose();
    void focusSurname();
    void fillLists();
    void disableMainWindow();
    void failedPartWay(const QString &why);
    void terminateProgram();
    void closeWindow();

    LoadingContext m_ctx;
};
