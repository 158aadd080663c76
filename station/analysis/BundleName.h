#pragma once
// The name and the summary of an attempt's bundle for the teacher; the
// bundle itself is written and read in TeacherBundle.h.

#include "AttemptSummary.h"

#include <QString>

// "<дата> <класс> <Фамилия Имя>.zip", e.g. "16.12.2026 11А Иванов Иван.zip";
// characters that file names cannot hold are left out.
QString DefaultBundleName(const AttemptSummary &summary);

// The summary of a records folder: its summary.json when it has a readable
// one; otherwise one made from the folder's place in the records tree
// (<дд_мм_гггг>/<класс>/<Фамилия Имя>) and from the recordings themselves.
AttemptSummary SummaryForFolder(const QString &recordFolder);
