#pragma once
// The uninstaller's window (objectName "Form2"): checks that no station is
// running, asks, then removes what the installation made and logs each
// removed file.

#include "WindowTitles.h"

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// Application title of the uninstaller.
inline constexpr const char *kUninstallAppTitle = "Удаление VemloОГЭ English Персональный";

// What the window needs from the desktop; tests put fakes in. Empty members
// take the default.
struct UninstallHooks {
    // Question box with Yes and No; true for Yes. Default: QMessageBox.
    std::function<bool(QWidget *parent, const QString &caption, const QString &text)> ask;
    // Information box. Default: QMessageBox.
    std::function<void(QWidget *parent, const QString &caption, const QString &text)> info;
    // Error box. Default: QMessageBox.
    std::function<void(QWidget *parent, const QString &caption, const QString &text)> error;
    // Top-level windows of the desktop. Default: X11TopLevelWindows().
    std::function<QList<TopLevelWindow>()> topLevelWindows;
    // Whether a station holds its marker on prDataDir. Default:
    // IsStationRunningMarker().
    std::function<bool(const QString &prDataDir)> stationMarker;
};

class UninstallWindow : public QWidget {
    Q_OBJECT
public:
    explicit UninstallWindow(UninstallHooks hooks = {}, QWidget *parent = nullptr);

    // Controls; the comment gives each one's objectName.
    QLabel *statusLabel = nullptr;        // Label1: the state of the removal
    QProgressBar *progressBar = nullptr;  // ProgressBar1
    QLabel *progressCaption = nullptr;    // Label2
    QPlainTextEdit *removalLog = nullptr; // Memo1: one line per removed file
    QPushButton *closeButton = nullptr;   // Button1: closes the window
    // Starts the removal shortly after the check passed (Timer1).
    QTimer *removalTimer = nullptr;

    // Running-station check; starts removalTimer or closes the window.
    void checkNoStationRunning();
    // Asks, then removes the installation; runs once.
    void removeInstallation();

    // Every value the progress bar took, in order (for tests).
    const QList<int> &progressHistory() const { return m_progress; }

protected:
    void showEvent(QShowEvent *ev) override;
    void closeEvent(QCloseEvent *ev) override;

private:
    void advance(int step);
    void setProgress(int value);

    UninstallHooks m_hooks;
    bool m_shown = false;
    bool m_done = false;
    QList<int> m_progress;
};
