#pragma once
// The boxes and file dialogs the main window asks through, so that tests
// can answer them.

#include <QString>

class QUrl;
class QWidget;

class StationDialogs {
public:
    virtual ~StationDialogs() = default;
    // Question box with Yes and No; true for Yes.
    virtual bool ask(QWidget *parent, const QString &title, const QString &text) = 0;
    // Error box with OK.
    virtual void error(QWidget *parent, const QString &title, const QString &text) = 0;
    // The exam's English "Confirm" box with Yes and No; true for Yes.
    virtual bool confirmExam(QWidget *parent, const QString &text) = 0;
    // Closes a "Confirm" box still open as if No had been pressed (its phase
    // has ended).
    virtual void dismissExamConfirm() = 0;
    // Information box with OK.
    virtual void info(QWidget *parent, const QString &title, const QString &text) = 0;
    // The file to save to; empty when cancelled.
    virtual QString chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested) = 0;
    // An existing folder; empty when cancelled.
    virtual QString chooseFolder(QWidget *parent, const QString &title, const QString &startDir) = 0;
    // Opens a folder or page with the desktop's program; false when none did.
    virtual bool openUrl(const QUrl &url) = 0;
};
