#pragma once
// A bundle for the teacher: one exam attempt as a single ZIP file holding the
// four answer recordings, summary.json and summary.txt (which name the
// student, class, date, variant and station version). Saving never changes
// the records folder; the ZIP is written under a temporary name in the target
// folder and renamed into place, so a failure leaves no half-written bundle.

#include "BundleName.h"

#include <QDate>
#include <QList>
#include <QString>

// Writes the bundle of recordFolder to zipPath (replacing an older file of
// that name). False and a Russian message in *error when the target folder
// is missing or not writable, the disk is full, or there is nothing to save.
bool SaveTeacherBundle(const QString &recordFolder, const QString &zipPath, QString *error = nullptr);

// One bundle found in a folder.
struct BundleRow
{
    QString fileName;
    QString student;            // "Фамилия Имя"
    QString className;
    QDate date;
    QString variant;
    QList<qint64> spokenMs;     // per answer; -1 where there is no recording
    QList<bool> warned;         // per answer: silent or clipped
    double readingHeardShare = -1; // share of the text heard read aloud; -1 when not checked
    bool readingSpeechHeard = true; // answer 1 holds speech (when none: nothing to recognise)
    QString error;              // set when the file is not a readable bundle
};

// The bundles (*.zip) in a folder, by file name. False and a message when the
// folder cannot be read.
bool ListBundles(const QString &folder, QList<BundleRow> *rows, QString *error = nullptr);
// The rows as a plain-text table with aligned columns (Russian headings).
QString BundleTable(const QList<BundleRow> &rows);
// The lines under the table that say what its marks mean.
QString BundleTableLegend();

// One file of a bundle (e.g. "Answer1.wav") copied to targetPath. False and a
// Russian message when the bundle cannot be read or has no such file.
bool ExtractBundleFile(const QString &zipPath, const QString &name, const QString &targetPath,
                       QString *error = nullptr);
