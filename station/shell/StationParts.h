#pragma once
// The station past its first window: sound, variants, network, help, the
// reading check and the answer to a second start. They are built by the
// plugin vemlo-station-parts.so (StationPartsPlugin.h), which the program
// loads once its window has been painted, so that the window comes up
// without their libraries. The code both use (the main window, settings,
// exam, analysis, the reading check without its recogniser) is in the
// shared library libvemlo-station.so that both link.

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

// A second start: asks the station running on prDataDir to bring its window
// to the front; false when it did not answer.
bool RequestStationFront(const QString &prDataDir);
// Builds the parts into the window's hooks, and answers later starts on
// prDataDir by bringing the window to the front.
StationParts *BuildStationParts(MainWindow &window, const QString &prDataDir);
