#pragma once
// Settings store shared by the station and the uninstaller, in one include:
// INI files, the code page, the registry stand-in, shell folders and the
// data folders. A caller that needs one of them may include its own header.

#include "CodePage.h"
#include "DataFolders.h"
#include "IniFile.h"
#include "Registry.h"
#include "ShellFolders.h"
