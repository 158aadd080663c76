#pragma once
// The Windows shell folders (CSIDL numbers) as the matching folders of this
// system: XDG user folders, the data folder for the common application data.

#include <QString>

// "" for a number without a folder here.
QString GetSpecialFolderPath(int csidl);
