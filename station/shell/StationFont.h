#pragma once
// The station's face: Tahoma as fontconfig knows it (installed for the
// system or the user); else Wine's metric-compatible Tahoma from the
// fonts-wine package, which fontconfig does not index; else fontconfig's
// own best match for Tahoma.

#include <QString>
#include <QStringList>

// Family to use; loads Wine's Tahoma (regular and bold) into the
// application when that is the one found. Computed once per run.
QString StationFontFamily();

// The same choice with its inputs given, for tests: the families fontconfig
// lists, the folders searched for Wine's "wine/fonts/tahoma.ttf" and
// fontconfig's match for "Tahoma".
QString ChooseStationFont(const QStringList &systemFamilies, const QStringList &dataDirs,
                          const QString &fontconfigMatch);
