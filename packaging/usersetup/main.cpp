// vemlo-user-setup [--prefix DIR] [--launch]
// Sets the current user up for the installed station. With --launch, sets
// up only when that has not been done and then starts the station.
#include "Registry.h"
#include "UserSetup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vemlo-user-setup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEMLO_VERSION));
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Подготавливает станцию VemloЕГЭ English Персональный для текущего пользователя: папку данных "
        "с setting.ini, справку, пункты меню и ярлык на рабочем столе, запись для удаления."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption prefixOption(QStringLiteral("prefix"),
                                          QStringLiteral("Папка установки (по умолчанию та, где лежит эта программа)."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption launchOption(QStringLiteral("launch"),
                                          QStringLiteral("Подготовить, если это ещё не сделано, и запустить станцию."));
    parser.addOption(prefixOption);
    parser.addOption(launchOption);
    if (!parser.parse(QCoreApplication::arguments())) {
        err << "vemlo-user-setup: " << parser.errorText() << "\nСправка: vemlo-user-setup --help\n";
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        QTextStream(stdout) << "vemlo-user-setup " << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        err << "vemlo-user-setup: лишний аргумент: " << parser.positionalArguments().constFirst()
            << "\nСправка: vemlo-user-setup --help\n";
        return 2;
    }
    const QString prefix = parser.isSet(prefixOption)
        ? QDir(parser.value(prefixOption)).absolutePath()
        : QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
    const bool launch = parser.isSet(launchOption);

    // Registry messages go to the error output: there is no window here.
    SetRegistryMessageHandler([&err](const QString &t) { err << t << '\n'; });
    const UserSetupSources src = InstalledSources(prefix);
    if (!launch || !IsUserSetUp(src)) {
        QString error;
        if (!RunUserSetup(src, &error)) {
            err << error << '\n';
            return 1;
        }
    }
    if (launch) {
        const QByteArray prog = QFile::encodeName(src.stationProgram);
        ::execl(prog.constData(), prog.constData(), static_cast<char *>(nullptr));
        err << "Не удалось запустить " << src.stationProgram << '\n';
        return 1;
    }
    return 0;
}
