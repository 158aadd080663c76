#pragma once
// The pack list file's side of the download: the pack numbers of the
// server's answer, the store's paths, and the entries that register a pack
// in Variants.ini.

#include <QString>
#include <QStringList>

class IniDocument;

// Pack numbers of a pack list answer: the comma-separated items between the
// first "<list>" and the first ",</list>"; empty items are skipped, and so is
// any item that is not a plain decimal number (it would become a folder name).
QStringList ParsePackList(const QString &response);

// Paths of the pack store: relative to the data folder (the stored form,
// with "\"), and absolute under dataDir (with "/", dataDir ending in "/").
QString RelativePackFile(const QString &pack, int k);
QString PackFolder(const QString &dataDir, const QString &pack);
QString PackFilePath(const QString &dataDir, const QString &pack, int k);

// Registers pack in list. The built-in pack: its "list" entry, one empty
// line when its pack file is missing, and "Вариант 0". Any other pack: the
// "list" entry, one empty line and its five variants, unless it is
// registered exactly so already (a start with nothing new leaves the file
// alone).
void RegisterPack(IniDocument &list, const QString &dataDir, const QString &pack, bool builtIn);
