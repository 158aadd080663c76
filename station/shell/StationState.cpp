#include "StationState.h"

#include "Param.h"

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
    m_prDataDir = dir;
    while (m_prDataDir.size() > 1 && m_prDataDir.endsWith(QLatin1Char('/')))
        m_prDataDir.chop(1);
}
