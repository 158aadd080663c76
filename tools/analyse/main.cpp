// vemlo-analyse: what the station measures in answer recordings, from the
// command line.
//
//   vemlo-analyse answer FILE.wav [--json]
//   vemlo-analyse bundles FOLDER [--json]
//   vemlo-analyse reading --text TEXT.txt FILE.wav|FOLDER [--json]
//
// See README.md for the output and the exit statuses.

#include "AnalyseCommands.h"

#include <QCoreApplication>

#include <cstdio>
#include <iterator>

namespace {

struct Command
{
    const char *name;
    const char *args;
    const char *what;
    int (*run)(const QStringList &args, AnalyseIo io);
};

const Command kCommands[] = {
    {"answer", kAnswerArgs, "показатели одной записи ответа", RunAnswerCommand},
    {"bundles", kBundlesArgs, "таблица архивов с ответами, сохранённых для учителя", RunBundlesCommand},
    {"reading", kReadingArgs, "проверка чтения вслух по тексту задания 1", RunReadingCommand},
};

void printUsage(QTextStream &s)
{
    s << "Использование:\n";
    for (const Command &c : kCommands)
        s << "  vemlo-analyse " << c.args << "\n      " << c.what << '\n';
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vemlo-analyse"));
    QTextStream out(stdout), err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h")) {
        printUsage(args.isEmpty() ? err : out);
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    const QString name = args.takeFirst();
    for (const Command &c : kCommands)
        if (name == QLatin1String(c.name))
            return c.run(args, AnalyseIo{out, err});
    err << "vemlo-analyse: неизвестная команда «" << name << "»\n";
    printUsage(err);
    return kExitUsage;
}
