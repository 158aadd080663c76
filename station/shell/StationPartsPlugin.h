#pragma once
// The interface of the plugin that builds the station's parts past its
// first window (StationParts.h); PluginPartsLoader.h finds and loads it.

#include <QtPlugin>

class MainWindow;
class QString;
class StationParts;

class StationPartsPlugin {
public:
    virtual ~StationPartsPlugin() = default;
    // A second start: asks the station running on prDataDir to bring its
    // window to the front; false when it did not answer.
    virtual bool requestFront(const QString &prDataDir) = 0;
    // Builds the parts into the window's hooks; the caller owns them.
    virtual StationParts *build(MainWindow &window, const QString &prDataDir) = 0;
};

#define StationPartsPlugin_iid "example.vemloege.StationPartsPlugin/1"
Q_DECLARE_INTERFACE(StationPartsPlugin, StationPartsPlugin_iid)
