#include "ProgramOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <memory>

namespace {
// Options QGuiApplication takes for itself; accepted and left to it.
const char *const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                       "qwindowgeometry", "qwindowtitle", "qwindowicon", "display",
                                       "geometry", "style", "stylesheet", "session", "name", "title"};
const char *const kQtFlagOptions[] = {"reverse", "widgetcount", "sync", "nograb", "dograb", "visual"};
} // namespace

bool AsksForProgramInfo(int argc, char **argv)
{
    // Anything on the command line is looked at before a display is opened:
    // help, the version, and mistakes, which must not need a display either.
    return argc > 1 && argv != nullptr;
}

std::optional<int> HandleProgramOptions(const QStringList &args, const QString &description)
{
    QCommandLineParser p;
    p.setApplicationDescription(description);
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = p.addHelpOption();
    const QCommandLineOption version = p.addVersionOption();
    for (const char *name : kQtValueOptions) {
        QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        p.addOption(o);
    }
    for (const char *name : kQtFlagOptions) {
        QCommandLineOption o(QString::fromLatin1(name));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        p.addOption(o);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString program = args.isEmpty() ? QCoreApplication::applicationName() : args.constFirst();
    if (!p.parse(args)) {
        err << program << ": " << p.errorText() << '\n'
            << QStringLiteral("Справка: %1 --help").arg(program) << '\n';
        return 2;
    }
    if (p.isSet(help)) {
        out << p.helpText();
        return 0;
    }
    if (p.isSet(version)) {
        out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    if (!p.positionalArguments().isEmpty()) {
        err << program << QStringLiteral(": лишний аргумент: ") << p.positionalArguments().constFirst() << '\n'
            << QStringLiteral("Справка: %1 --help").arg(program) << '\n';
        return 2;
    }
    return std::nullopt;
}

std::optional<int> HandleProgramInfo(int argc, char **argv, const QString &description)
{
    std::unique_ptr<QCoreApplication> own;
    int ownArgc = argc;
    if (!QCoreApplication::instance())
        own = std::make_unique<QCoreApplication>(ownArgc, argv);
    return HandleProgramOptions(QCoreApplication::arguments(), description);
}
