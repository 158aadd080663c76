#pragma once
// Loading window (designer name TForm5, "Загрузка..."): at every start it
// probes the connection, runs the pack download (PackDownload) and tells the
// main window, through its signals, when to empty and when to fill the
// variant list and when the surname field gets the focus. The main window
// stays disabled while it is up.
//
// A request that fails part-way (error status, cut connection, time-out, an
// answer too large) never leaves this window up: it closes, the main window
// is enabled, the installed packs are listed and one message tells the user.
// A downloaded variant that does not read is named in a message; its pack is
// not registered and the next start fetches it again.

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "NetClient.h"
#include "PackDownload.h"

class QLabel;
class QTimer;

// What the loading window needs from the main window.
struct LoadingContext {
    NetClient *net = nullptr;
    QString dataDir;               // data folder, with trailing "/"
    QWidget *mainWindow = nullptr; // disabled while the window is up
    // Ends the program (after the main window has been closed where the
    // steps say so). Default: closes the main window and quits the event loop.
    std::function<void()> terminate;
};

class LoadingWindow : public QDialog {
    Q_OBJECT
public:
    explicit LoadingWindow(const LoadingContext &context, QWidget *parent = nullptr);
    ~LoadingWindow() override;

    static constexpr qint64 kMaxListBytes = PackDownload::kMaxListBytes;

    // Start-up: disables the main window and shows this window; the loading
    // begins once the window has been painted (loadTimer starts it should
    // no paint come).
    void StartLoading();

    QString packFile(const QString &pack, int k) const;

    QLabel *statusLabel = nullptr; // "Label1"
    // "Timer1": starts loadVariants should the window not be painted first.
    QTimer *loadTimer = nullptr;

    // The message a failed download ends with.
    static QString failureCaption();
    static QString failureText();
    // ... when the server broke off the transfer.
    static QString cutText();
    // ... when downloaded variants did not read (names as in the list).
    static QString badVariantText(const QStringList &names);
    // The built-in variant could not be installed, the program ends.
    static QString builtInCutText();
    static QString builtInBadText();

signals:
    // The variant list is to be emptied (a download begins).
    void variantsCleared();
    // The pack list file is in place: the variant list and the pack
    // sections are to be filled from it.
    void variantsLoaded();
    // The surname field is to get the focus (once the main window is
    // enabled).
    void surnameFocusWanted();
    // The loading sequence has ended (also when the program is to end).
    void finished();

public slots:
    // Probes, downloads the packs and fills the variant list; finished()
    // follows.
    void loadVariants();

protected:
    // No close box and no Escape: the window closes when its work is done.
    void reject() override {}
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void firstProbe(bool online);
    void downloaded(const PackDownload::Result &result);
    void listInstalled();
    void secondProbe(bool online);
    void showProgress(const QString &pack, bool builtIn);
    void failedPartWay(const PackDownload::Result &f);
    void offlineWithoutBuiltIn();
    void enableMainAndClose();
    void releaseMainWindow();
    void fillLists();
    void disableMainWindow();
    void terminateProgram();
    void closeWindow();
    void end();

    LoadingContext m_ctx;
    std::optional<NetClient::Operation> m_op; // setting.ini read once per sequence
    PackDownload *m_download = nullptr;
    bool m_holding = false; // this window holds the main window disabled
    bool m_startWhenPainted = false;
    bool m_running = false;
    QStringList m_badVariants; // variants whose body did not read
};
