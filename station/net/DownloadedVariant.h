#pragma once
// A downloaded variant on its way into the pack store: the checks of the
// exam start before anything is stored, then the pack file, written from
// memory as a part, synced, and renamed into place. Safe to call on a
// worker thread.

#include <QByteArray>
#include <QString>

// The checks a downloaded variant file must pass before it is stored: it
// reads as a variant (ParseVariant) and every picture loads as a JPEG image.
// Throws VariantError.
void CheckDownloadedVariant(const QByteArray &body);

// What became of one downloaded body.
struct StoreOutcome {
    enum Kind { Stored, BadBody, Io } kind = Stored;
    QString why;
};

// Checks body (url names it in the log) and stores it as the pack file vrfp
// holding the entry "<k>.vrf". A body that does not read is dropped
// (BadBody) and nothing is written; a disk failure is Io.
StoreOutcome StoreDownloadedVariant(const QByteArray &body, int k, const QString &vrfp, const QString &url);
