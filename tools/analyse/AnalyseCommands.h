#pragma once
// The subcommands of vemlo-analyse. Each lives in a source file of its own
// and gets the arguments after its name; it returns the exit status.

#include <QStringList>
#include <QTextStream>

struct AnalyseIo
{
    QTextStream &out;
    QTextStream &err;
};

// Exit statuses shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // unreadable input, nothing to show
inline constexpr int kExitUsage = 2;  // wrong arguments
inline constexpr int kExitUnavailable = 3; // the speech model is not installed

// The arguments of each subcommand, as its usage line shows them.
inline constexpr const char *kAnswerArgs = "answer ФАЙЛ.wav [--json]";
inline constexpr const char *kBundlesArgs = "bundles ПАПКА [--json]";
inline constexpr const char *kReadingArgs = "reading --text ТЕКСТ.txt ФАЙЛ.wav|ПАПКА [--json]";

// "Использование: vemlo-analyse <args>" and a line end.
inline void PrintCommandUsage(QTextStream &err, const char *args)
{
    err << "Использование: vemlo-analyse " << args << '\n';
}

// answer FILE.wav [--json]
int RunAnswerCommand(const QStringList &args, AnalyseIo io);
// bundles FOLDER [--json]
int RunBundlesCommand(const QStringList &args, AnalyseIo io);
// reading --text TEXT.txt FILE.wav|FOLDER [--json]
int RunReadingCommand(const QStringList &args, AnalyseIo io);
