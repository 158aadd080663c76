// The module's entry, which the program looks up by name.

#include "StationModule.h"

namespace {

StationParts *Build(MainWindow &window, const QString &prDataDir)
{
    return BuildStationParts(window, prDataDir).release();
}

const StationPartsEntry kEntry{kStationPartsVersion, &RequestStationFront, &Build};

} // namespace

const StationPartsEntry *vemlo_station_parts_entry()
{
    return &kEntry;
}
