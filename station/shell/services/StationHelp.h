#pragma once
// The help menu of the start page.

class QPoint;

class StationHelp {
public:
    virtual ~StationHelp() = default;
    virtual void showHelpMenu(const QPoint &globalPos) = 0;
};
