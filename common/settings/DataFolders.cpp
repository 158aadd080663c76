#include "DataFolders.h"

#include "PathRules.h"

#include <QDir>
#include <QStandardPaths>

QString DefaultPrDataDir()
{
    QString dir = qEnvironmentVariable("ALLUSERSPROFILE");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return WithoutTrailingSlash(WithForwardSlashes(dir));
}

QString DataDirFor(const QString &prDataDir)
{
    // the root's own "/" is the separator before the folder name
    const QString base = WithoutTrailingSlash(prDataDir);
    return (base == u"/" ? QString() : base) + QStringLiteral("/VemloEGEPersonal/");
}

QString StationConfigDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/VemloEGEPersonal");
}
