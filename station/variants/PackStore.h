#pragma once
// The pack store: "Variants.ini" in the data folder names every installed
// variant and its pack file ("Variants\EGE\Pack<N>\<K>.vrfp", relative to the
// data folder). The start page's variant list and the list of pack sections
// are filled from it; a variant name leads back to its pack file.
// Paths passed in use "/"; relative paths read from the file may carry "\"
// and are converted.

#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QWidget;

// dataDir + "Variants.ini"
QString PackListPath(const QString &dataDir);

// Variant names of every line containing "=Variants\", in file order
// (no sorting, duplicates kept). Empty when the file is missing.
QStringList ReadVariantNames(const QString &dataDir);

// Fills the start page's variant list (ComboBox1) with ReadVariantNames();
// with no item the list and viewButton (SpeedButton16, which opens the
// viewer) are disabled, otherwise the first item is selected and both are
// enabled. viewButton may be null.
void SetListInComboBox(QComboBox *variantList, QWidget *viewButton, const QString &dataDir);

// Appends the pack section names ("VemloEGEVarPack<N>") in file order.
void SetVariantList(QStringList &lstPack, const QString &dataDir);

// The pack file's path relative to dataDir (with "/"); nullopt when no
// section in lstPack holds the variant name. The first section wins; a key
// whose value is "none" counts as absent. The pack list is read once per call.
std::optional<QString> FindVariantFile(const QString &variantName, const QStringList &lstPack,
                                       const QString &dataDir);

// Section of the variant by the viewer's own scan: the last "[...]" header
// seen up to the first line whose key is the name; empty when none.
QString FindVariantSection(const QString &variantName, const QString &dataDir);

// dataDir + relative path with "\" turned into "/".
QString PackFilePath(const QString &dataDir, const QString &relativePath);

// Squeezes each run of empty lines to one. "Variants2.ini" is written in
// full and synced to disk, then renamed over "Variants.ini" in one step, so
// the list survives a crash at any moment. No message either way; returns
// false when the file was left as it was because of an error.
bool CompactPackList(const QString &dataDir);
