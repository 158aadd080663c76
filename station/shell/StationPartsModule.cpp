// The plugin object of vemlo-station-parts.so (and of the parts linked
// into a program as a static plugin).

#include "Main.h"
#include "StationParts.h"
#include "StationPartsBuild.h"

#include <QObject>

class StationPartsModule final : public QObject, public StationPartsFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID StationPartsFactory_iid)
    Q_INTERFACES(StationPartsFactory)

public:
    std::unique_ptr<StationParts> build(MainWindow &window) override
    {
        return BuildStationParts(window, window.state().prDataDir());
    }
    bool requestFront(const QString &prDataDir) override { return RequestStationFront(prDataDir); }
};

#include "StationPartsModule.moc"
