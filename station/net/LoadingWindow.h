#pragma once
// Loading window (designer name TForm5, "Загрузка...") and the pack
// download: at every start it makes sure the built-in pack is installed,
// asks the content server which packs the account has, downloads every
// missing variant, registers new packs in Variants.ini and fills the start
// page's variant list.
//
// A request that fails part-way (error status, cut connection, time-out, an
// answer too large) never leaves this window up: it closes, the main window
// is enabled, the installed packs are listed and one message tells the user.
//
// Every downloaded variant is read with the variant reader (the checks the
// exam start makes, pictures included) before it is packed. A body that does
// not read (cut short, an error page, not a variant) is dropped: its pack is
// not registered, the other packs are, and the student is told which variant
// could not be loaded; the next start fetches it again.
//
// Variants.ini is read once per start and rewritten at most once, in one
// atomic step, and not at all when nothing new was installed.

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>

class QThreadPool;

class IniDocument;
class NetClient;
struct NetResult;
class QComboBox;
class QLabel;
class QTimer;

// Pack numbers of a pack list answer: the comma-separated items between the
// first "<list>" and the first ",</list>"; empty items are skipped, and so is
// any item that is not a plain decimal number (it would become a folder name).
QStringList ParsePackList(const QString &response);

// The checks a downloaded variant file must pass before it is stored: it
// reads as a variant (ParseVariant) and every picture loads as a JPEG image.
// Throws VariantError.
void CheckDownloadedVariant(const QByteArray &body);

// What the loading window needs from the main window.
struct LoadingContext {
    NetClient *net = nullptr;
    QString dataDir;                  // data folder, with trailing "/"
    QWidget *mainWindow = nullptr;    // disabled while the window is up
    QWidget *surnameEdit = nullptr;   // surname field, focused at the end
    QComboBox *variantList = nullptr; // variant list
    QWidget *viewButton = nullptr;    // "Посмотреть вариант", follows the list
    QStringList *lstPack = nullptr;   // pack section names
    // Ends the program (after the main window has been closed where the
    // steps say so). Default: closes the main window and quits the event loop.
    std::function<void()> terminate;
};

class LoadingWindow : public QDialog {
    Q_OBJECT
public:
    explicit LoadingWindow(const LoadingContext &context, QWidget *parent = nullptr);

    // Upper bounds for what the server may send.
    static constexpr qint64 kMaxListBytes = 1024 * 1024;

    // Start-up: disables the main window, shows this window and starts
    // loadTimer.
    void StartLoading();

    // Paths of the pack store, relative to the data folder (stored form with
    // "\") and absolute (with "/").
    static QString relativePackFile(const QString &pack, int k);
    QString packFolder(const QString &pack) const;
    QString packFile(const QString &pack, int k) const;

    QLabel *statusLabel = nullptr; // "Label1"
    // "Timer1": starts loadVariants once the window is on screen.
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

public slots:
    // Installs or downloads the packs and fills the variant list.
    void loadVariants();
    // Throws nothing: failures part-way go to the failure path. Returns false
    // when the start ended (failure or terminate) and loadVariants must stop.
    bool DownloadVariants();

protected:
    // No close box and no Escape: the window closes when its work is done.
    void reject() override {}
    void closeEvent(QCloseEvent *event) override;

private:
    struct Failed {
        QString why;
        bool cut = false;       // the server broke off the transfer
        bool badBody = false;   // the built-in variant did not read
    };
    void showProgress(const QString &pack);
    // False when the body did not read as a variant (nothing is stored);
    // throws Failed when the request or the disk failed.
    bool fetchVariant(const QString &pack, int k);
    // The body of variant k of pack; throws Failed when the request fails.
    QByteArray fetchBody(const QString &pack, int k, QString *url);
    // The same, also handed to onPiece as it arrives; it is complete only
    // when this returns it (throws Failed when the request fails).
    // nextUrl: the body fetched right after this one, if any.
    QByteArray fetchInPieces(const QString &url, const std::function<void(const QByteArray &)> &onPiece,
                             const QString &nextUrl);
    // The server path of variant k of pack.
    static QString variantUrl(const QString &pack, int k);
    // The body of the answer for url; throws Failed when the request failed.
    static QByteArray variantBody(NetResult r, const QString &url);
    void writePackList(IniDocument &list, const QString &pack, bool builtIn);
    void enableMainAndClose();
    void releaseMainWindow();
    void focusSurname();
    void fillLists();
    void disableMainWindow();
    void failedPartWay(const Failed &f);
    void terminateProgram();
    void closeWindow();

    LoadingContext m_ctx;
    // The download's checking and packing threads. They outlive the
    // download and end on their own once idle for a while, so that the
    // loading window closes without waiting for them to wind down (about a
    // millisecond for eight threads and their compressors).
    QThreadPool *m_workers = nullptr;
    bool m_holding = false;       // this window holds the main window disabled
    QStringList m_badVariants;    // variants whose body did not read
};
