#include "PluginPartsLoader.h"

#include "StationParts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QStringList>

namespace {

// Where the plugin lies: in the package's library folder once installed,
// beside the program in the build tree.
QStringList StationPartsPaths()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(kStationPartsModule);
    return {QDir::cleanPath(dir + QStringLiteral("/" VEMLO_STATION_PARTS_RELDIR "/") + name),
            dir + QLatin1Char('/') + name};
}

} // namespace

StationPartsFactory *LoadStationPartsPlugin(QString *error)
{
    for (QObject *instance : QPluginLoader::staticInstances())
        if (auto *parts = qobject_cast<StationPartsFactory *>(instance))
            return parts;

    const QStringList paths = StationPartsPaths();
    QString path;
    for (const QString &p : paths)
        if (QFileInfo::exists(p)) {
            path = p;
            break;
        }
    if (path.isEmpty()) {
        *error = QStringLiteral("модуль %1 не найден (искали: %2)")
                     .arg(QString::fromLatin1(kStationPartsModule), paths.join(QStringLiteral(", ")));
        return nullptr;
    }
    auto *loader = new QPluginLoader(path, QCoreApplication::instance());
    QObject *instance = loader->instance();
    if (!instance) {
        *error = QStringLiteral("модуль %1 не загружается: %2").arg(path, loader->errorString());
        return nullptr;
    }
    auto *parts = qobject_cast<StationPartsFactory *>(instance);
    if (!parts) {
        *error = QStringLiteral("модуль %1 не подходит к этой версии программы").arg(path);
        return nullptr;
    }
    return parts;
}
