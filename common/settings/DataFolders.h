#pragma once
// The folders the station keeps its data and its per-user configuration in.

#include <QString>

// ALLUSERSPROFILE when set, else the user's XDG data folder; no trailing "/".
QString DefaultPrDataDir();
// PrDataDir + "/VemloEGEPersonal/"
QString DataDirFor(const QString &prDataDir);
// The per-user configuration folder the registry store and the password key live in.
QString StationConfigDir();
