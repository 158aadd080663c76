#pragma once
// Finds and loads the plugin with the station's parts past its first window:
// one linked into the program as a static plugin, else the file
// vemlo-station-parts.so in the package's library folder (installed) or
// beside the program (build tree).

class QString;
class StationPartsFactory;

inline constexpr const char *kStationPartsModule = "vemlo-station-parts.so";

// The plugin, never unloaded (what it builds lives until the program ends);
// null with the reason, in Russian, in `error`.
StationPartsFactory *LoadStationPartsPlugin(QString *error);
