#pragma once
// What the widgets' own classes cannot tell a screen reader, or let it do:
// the main window, a plain widget that would read as a "filler", is a frame;
// a combo box's items can be chosen through the accessibility interface.

class QComboBox;

// Installs the station's accessibility factory; once per program.
void InstallStationAccessibility();

// Qt 6.4 gives a screen reader or a test robot only one way to act on the
// items of a combo box: through the selection of its drop-down list (the
// items' "Toggle" action, the list's table interface), which the combo box
// does not take as its choice. The AT-SPI Selection interface that would do
// it only came after Qt 6.4, with QAccessibleSelectionInterface
// (Qt 6.5). So while the list is closed, an item selected in it
// becomes the combo box's current item, and the list's selection follows the
// current item, so the chosen one reads as selected. Works on the list's
// selection model of the time of the call: call again after setModel() or
// setView().
void ChooseComboItemsBySelection(QComboBox *combo);
