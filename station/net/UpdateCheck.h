#pragma once
// Update check: compares the update level offered by the content server with
// the installed one (DefineUpdate), offers the update, downloads the
// installer and its detached Ed25519 signature, and starts the installer
// only when the signature verifies against the publisher's key and the main
// window has gone through its normal close.
//
// Manual mode reports every outcome; automatic mode (AutoVerUpdate set, the
// silent run at start-up) keeps a failed probe, an unavailable list and the
// absence of an update to itself.
//
// A build without a publisher key cannot install any update, so it offers
// none and fetches nothing: a manual check says that updates are not
// configured in this build, the silent run says nothing.
// The installer is streamed to a private temporary file, never held in
// memory. While the check runs the main window is held disabled.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "NetClient.h"

class UpdateWaitWindow;

// True when sig is a valid Ed25519 detached signature of data by the key
// given as 64 hex digits. Any malformed input yields false.
bool VerifyInstallerSignature(const QByteArray &data, const QByteArray &sig,
                              const QString &publicKeyHex);
// The same for a file on disk, read through a memory map.
bool VerifyInstallerFile(const QString &path, const QByteArray &sig, const QString &publicKeyHex);
// True when the text is a usable publisher key (64 hex digits).
bool IsPublisherKey(const QString &publicKeyHex);

struct UpdateContext {
    NetClient *net = nullptr;
    QString settingsFile;          // setting.ini
    QString tmpDir;                // T, with trailing "/"
    UpdateWaitWindow *waitWindow = nullptr; // wait window
    QWidget *mainWindow = nullptr; // held disabled while the check runs
    bool *AutoVerUpdate = nullptr; // the main window's flag
    QString publisherKeyHex;       // default: the build setting
    // The main window's normal close path; true when the window closed.
    std::function<bool()> closeMainWindow;
    // Starts the verified installer directly (no shell). Default: a detached
    // process with no arguments.
    std::function<bool(const QString &program)> startInstaller;
};

class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(const UpdateContext &context, QObject *parent = nullptr);

    static constexpr qint64 kMaxListBytes = 64 * 1024;
    static constexpr qint64 kMaxInstallerBytes = 256 * 1024 * 1024;
    static constexpr qint64 kMaxSignatureBytes = 1024;

    // Whether a start-up checks on its own: the settings' VerUpdate is
    // "True" (also when it is missing).
    static bool automaticAtStart(const QString &settingsFile);

    static QString listName();      // "Manager_updateVemloEGEPersonal.lst"
    static QString installerName(); // "Manager_updateVemloEGEPersonal.exe"
    QString installerPath() const;  // T + installerName()
    QString signaturePath() const;  // installerPath() + ".sig"

    // Texts of the failed authenticity check (signature missing, too large,
    // or not matching the publisher's key).
    static QString authFailedCaption();
    static QString authFailedText();
    // The server broke off the update list or the installer.
    static QString cutText();
    // The manual check in a build without a publisher key.
    static QString notConfiguredCaption();
    static QString notConfiguredText();

public slots:
    // The update button's handler; also the silent run at start-up. The
    // check goes on from the requests' answers; finished() ends it.
    void checkForUpdates();

signals:
    void finished();

private:
    static QString connectionFailedText();
    void run();
    void probed(bool online);
    void listArrived(const NetResult &list);
    void signatureArrived(const NetResult &sig);
    void installerArrived(const NetResult &exe, const QByteArray &sigBody);
    void failed(const QString &text);
    void end();
    bool saveFile(const QString &path, const QByteArray &data) const;
    void closeWaitWindow();

    UpdateContext m_ctx;
    bool m_running = false;
    bool m_manual = false;
    QPointer<QWidget> m_held;                 // held disabled while the check runs
    std::optional<NetClient::Operation> m_op; // setting.ini read once per check
};
