// vemlo-user-setup [--prefix DIR] [--launch]
// Sets the current user up for the installed station. With --launch, sets
// up only when that has not been done and then starts the station.
#include "Param.h"
#include "UserSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString prefix = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
    bool launch = false;
    const QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream err(stderr);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--launch")) {
            launch = true;
        } else if (args[i] == QLatin1String("--prefix") && i + 1 < args.size()) {
            prefix = QDir(args[++i]).absolutePath();
        } else {
            err << "usage: vemlo-user-setup [--prefix DIR] [--launch]\n";
            return 2;
        }
    }
    // Registry messages go to the error output: there is no window here.
    SetRegistryMessageHandler([&err](const QString &t) { err << t << '\n'; });
    const UserSetupSources src = InstalledSources(prefix);
    if (!launch || !IsUserSetUp()) {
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
