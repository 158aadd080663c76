#pragma once
// Answer records: the folder of one exam attempt, its removal on cancel and
// the lengths shown on the finish page.

#include <QDate>
#include <QString>

// Makes one folder name out of an identity text: path separators, the
// characters that file names may not hold on the platforms we share data
// with (: * ? " < > |) and control characters are removed, then leading and
// trailing spaces and dots are dropped. Case, inner spaces and Cyrillic stay.
QString CleanFolderName(const QString &text);
// What CleanFolderName removes wherever it stands: a path separator or a
// character file names may not hold (FolderNameForbidden), a control
// character (FolderNameControl); and what it cuts from both ends.
bool FolderNameForbidden(QChar c);
bool FolderNameControl(QChar c);
bool FolderNameEdge(QChar c); // a space or a dot

// Records root: PrDataDir + "/VemloEGEPersonal/Records" (no trailing "/").
QString RecordsRoot(const QString &prDataDir);

// "dd_mm_yyyy"
QString RecordsDateName(const QDate &date);

// Builds and creates the records folder of a new attempt:
//   Records/<date>/<class>/<surname name>[ (N)]/
// An empty class or student name after cleaning gets a placeholder, so the
// student folder is always a folder of its own below the class folder. A
// student who already has a non-empty folder that day gets "(2)", "(3)"...,
// so a repeated attempt never overwrites or deletes earlier answers. Returns
// the folder with a trailing "/"; an empty string when it cannot be created,
// and then the folders this call made are removed again (those that were
// there before stay) and failure, when given, says which folder and why.
struct RecDirFailure {
    QString path;   // the folder that could not be made
    QString reason; // the system's reason
};
QString MakeRecDir(const QString &prDataDir, const QDate &date, const QString &className,
                   const QString &surname, const QString &firstName, RecDirFailure *failure = nullptr);

// The removal of a cancelled attempt's folder is MyRemoveDir of FileOps.h.

// Whole seconds of ms as "MM:SS"; 5900 -> "00:05", 60000 -> "01:00".
QString FormatAnswerLength(qint64 ms);
// Shown when an answer file cannot be measured.
inline constexpr const char *kUnknownLength = "--:--";
