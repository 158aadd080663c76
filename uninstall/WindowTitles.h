#pragma once
// Top-level windows of the desktop, as the uninstaller's running-station
// check sees them.

#include <QList>
#include <QString>

struct TopLevelWindow {
    QString title;         // at most the first 255 characters
    bool hasOwner = false; // a transient window of another one
};

// Top-level windows of the X11 display in DISPLAY, bottom to top. Empty when
// there is no display or it cannot be opened.
QList<TopLevelWindow> X11TopLevelWindows();

// The check of the uninstaller: true when a window without owner and with a
// non-empty title carries the product name and is not an uninstaller's own
// window.
bool DetectWindowVemloOGEEGE(const QList<TopLevelWindow> &windows);
