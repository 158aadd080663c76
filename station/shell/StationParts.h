#pragma once
// The station past its first window: sound, variants, network, help, the
// reading check and the answer to a second start. They live in the module
// vemlo-station-parts.so, which the program loads once its window has been
// painted, so that the window comes up with Qt's widget libraries alone.
// The module holds none of the program's own code: the main window and the
// libraries both use (settings, exam, analysis, the reading check without
// its recogniser) are taken from the program, which exports them.

class QString;
class MainWindow;

class StationParts {
public:
    virtual ~StationParts() = default;
    // Before the main window is destroyed: an answer still being completed
    // (the window closed right after the exam) is finished while the window
    // that takes its figures is whole.
    virtual void finishAnswers() = 0;
};

struct StationPartsEntry {
    int version; // kStationPartsVersion of the module's build
    // A second start: asks the station running on prDataDir to bring its
    // window to the front; false when it did not answer.
    bool (*requestFront)(const QString &prDataDir);
    // Builds the parts into the window's hooks, and answers later starts on
    // prDataDir by bringing the window to the front.
    StationParts *(*build)(MainWindow &window, const QString &prDataDir);
};

inline constexpr int kStationPartsVersion = 1;
inline constexpr const char *kStationPartsModule = "vemlo-station-parts.so";
inline constexpr const char *kStationPartsEntryName = "vemlo_station_parts_entry";

extern "C" const StationPartsEntry *vemlo_station_parts_entry();
