#pragma once
// The entry of the module vemlo-station-parts.so, which the program loads
// once its window has been painted, so that the window comes up with Qt's
// widget libraries alone. The module holds none of the program's own code:
// the main window and the libraries both use (settings, exam, analysis, the
// reading check without its recogniser) are taken from the program, which
// exports them.

#include "StationParts.h"

#include <memory>

class QString;
class MainWindow;

// Builds the parts for the window; they answer later starts on prDataDir by
// bringing the window to the front.
std::unique_ptr<StationParts> BuildStationParts(MainWindow &window, const QString &prDataDir);
// A second start: asks the station running on prDataDir to bring its window
// to the front; false when it did not answer.
bool RequestStationFront(const QString &prDataDir);

struct StationPartsEntry {
    int version; // kStationPartsVersion of the module's build
    bool (*requestFront)(const QString &prDataDir);
    StationParts *(*build)(MainWindow &window, const QString &prDataDir);
};

inline constexpr int kStationPartsVersion = 2;
inline constexpr const char *kStationPartsModule = "vemlo-station-parts.so";
inline constexpr const char *kStationPartsEntryName = "vemlo_station_parts_entry";

extern "C" const StationPartsEntry *vemlo_station_parts_entry();
