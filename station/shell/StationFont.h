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

// Wine's Tahoma files found: the regular face, then the bold one when it
// is there; none without the regular face.
QStringList WineTahomaFiles();

// When fontconfig knows no Tahoma of its own, the files become fontconfig
// application fonts, as QFontDatabase::addApplicationFont() would make them,
// so that Qt's font list names the family and StationFontFamily() finds it
// without reading and scanning the files itself. Fontconfig only: safe on
// any thread after FcInit(), before Qt lists its fonts (later, Qt would not
// see them, and StationFontFamily() loads the files as before).
void AddWineTahomaToFontconfig(const QStringList &files);

// The same choice with its inputs given, for tests: the families fontconfig
// lists, the folders searched for Wine's "wine/fonts/tahoma.ttf" and
// fontconfig's match for "Tahoma".
QString ChooseStationFont(const QStringList &systemFamilies, const QStringList &dataDirs,
                          const QString &fontconfigMatch);
