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
    const char *usage;
    int (*run)(const QStringList &args, AnalyseIo io);
};

const Command kCommands[] = {
    {"answer", "answer FILE.wav [--json]", RunAnswerCommand},
    {"bundles", "bundles FOLDER [--json]", RunBundlesCommand},
    {"reading", "reading --text TEXT.txt FILE.wav|FOLDER [--json]", RunReadingCommand},
};

void printUsage(QTextStream &s)
{
    s << "usage:\n";
    for (const Command &c : kCommands)
        s << "  vemlo-analyse " << c.usage << '\n';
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
    err << "vemlo-analyse: unknown command " << name << '\n';
    printUsage(err);
    return kExitUsage;
}
