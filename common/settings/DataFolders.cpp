#include "DataFolders.h"

#include <QDir>
#include <QStandardPaths>

QString DefaultPrDataDir()
{
    QString dir = qEnvironmentVariable("ALLUSERSPROFILE");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    dir.replace(u'\\', u'/');
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

QString DataDirFor(const QString &prDataDir)
{
    QString base = prDataDir;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/VemloEGEPersonal/");
}

QString StationConfigDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/VemloEGEPersonal");
}
