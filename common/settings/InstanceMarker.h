#pragma once
// Marker that a station is running on a data folder. The station holds a
// StationInstanceMarker for its whole run; the uninstaller asks
// IsStationRunningMarker() before it removes anything. The marker is a lock
// file in the user's runtime folder, named after the data folder, and is
// released by the system when the station process ends, even on a crash.

#include <QString>
#include <memory>

class StationInstanceMarker {
public:
    // Takes the marker for prDataDir (empty: DefaultPrDataDir()).
    explicit StationInstanceMarker(const QString &prDataDir = QString());
    ~StationInstanceMarker();
    StationInstanceMarker(const StationInstanceMarker &) = delete;
    StationInstanceMarker &operator=(const StationInstanceMarker &) = delete;

    // True while this object holds the marker. False when another station
    // already holds it or the lock file cannot be made.
    bool isHeld() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// True when a live station process holds the marker for prDataDir
// (empty: DefaultPrDataDir()).
bool IsStationRunningMarker(const QString &prDataDir = QString());

// Path of the lock file for prDataDir (for diagnostics and tests).
QString StationMarkerPath(const QString &prDataDir = QString());
