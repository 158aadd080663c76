#pragma once
// What the plugin vemlo-station-parts.so builds (StationParts.cpp); its
// plugin object (StationPartsModule.cpp) hands it out as a
// StationPartsFactory.

#include <memory>

class MainWindow;
class QString;
class StationParts;

// Builds the parts for the window; they answer later starts on prDataDir by
// bringing the window to the front.
std::unique_ptr<StationParts> BuildStationParts(MainWindow &window, const QString &prDataDir);
// A second start: asks the station running on prDataDir to bring its window
// to the front; false when it did not answer.
bool RequestStationFront(const QString &prDataDir);
