#pragma once
// The command line of the programs: --help and --version are answered on
// standard output without opening a window; anything else the program does
// not take is refused with a message on standard error.

#include <QString>
#include <QStringList>
#include <optional>

// True when argv holds anything to look at before a window system
// connection is made (help, the version, a mistake).
bool AsksForProgramInfo(int argc, char **argv);

// Parses args (the program name first). Returns an exit code when the
// program should end now: 0 after printing help or the version, 2 after an
// error message; nothing when it should start. Needs an application object
// (QCoreApplication is enough).
std::optional<int> HandleProgramOptions(const QStringList &args, const QString &description);

// Same, making a QCoreApplication for the time of the call when none exists.
std::optional<int> HandleProgramInfo(int argc, char **argv, const QString &description);
