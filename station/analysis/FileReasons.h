#pragma once
// Why a file or folder cannot be opened or made, in Russian: the system's
// reason (errno) in words a student or teacher reads, for the messages of
// the analysis, its command-line tool and the records folder.

#include <QString>

// The system's reason for an error number, e.g. "нет такого файла или папки".
QString SystemReasonRu(int errnum);

// "Не удалось открыть «PATH»: <причина>" for a file that could not be opened
// for reading just now; the reason is asked of the system again.
QString CannotOpenRu(const QString &path);
