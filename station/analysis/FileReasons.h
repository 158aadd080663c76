#pragma once
// Why a file cannot be opened for reading, in Russian, for the messages of
// the analysis and its command-line tool: the system's reason (errno) in
// words a teacher reads, with the path.

#include <QString>

// The system's reason for an error number, e.g. "нет такого файла или папки".
QString SystemReasonRu(int errnum);

// "Не удалось открыть «PATH»: <причина>" for a file that could not be opened
// for reading just now; the reason is asked of the system again.
QString CannotOpenRu(const QString &path);
