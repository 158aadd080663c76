#include "StationState.h"

#include "Param.h"
#include "PathRules.h"

QString StationState::dataDir() const
{
    return DataDirFor(m_prDataDir);
}

QString StationState::settingsFile() const
{
    return dataDir() + QStringLiteral("setting.ini");
}

void StationState::setPrDataDir(const QString &dir)
{
    m_prDataDir = WithoutTrailingSlash(dir);
}
