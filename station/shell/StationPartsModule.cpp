// The plugin object of vemlo-station-parts.so (and of the parts linked
// into a program as a static plugin).

#include "StationParts.h"
#include "StationPartsPlugin.h"

#include <QObject>

class StationPartsModule final : public QObject, public StationPartsPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID StationPartsPlugin_iid)
    Q_INTERFACES(StationPartsPlugin)

public:
    bool requestFront(const QString &prDataDir) override { return RequestStationFront(prDataDir); }
    StationParts *build(MainWindow &window, const QString &prDataDir) override
    {
        return BuildStationParts(window, prDataDir);
    }
};

#include "StationPartsModule.moc"
