#pragma once
// Keeps the main window disabled while any of the steps that wait on the
// network holds it (the loading window, the update check). The window is
// enabled again only when the last holder lets go, so a step that ends early
// never hands the student a window whose input another step's wait would
// swallow. A focus asked for while the window is held is given when it is
// enabled again.

class QWidget;

void HoldWindow(QWidget *window);
// True when this was the last hold and the window is now enabled.
bool ReleaseWindow(QWidget *window);
bool WindowHeld(const QWidget *window);
// Focuses w now when its window is usable, else when the last hold ends.
void FocusWhenEnabled(QWidget *window, QWidget *w);
