#include "ProgramOptions.h"
#include "UninstallForm.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Uninstall_VemloEGEPersonal"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEMLO_VERSION));
    const QString description = QStringLiteral("Удаление VemloЕГЭ English Персональный для текущего пользователя.");
    // --help and --version need no display
    if (AsksForProgramInfo(argc, argv))
        if (const auto rc = HandleProgramInfo(argc, argv, description))
            return *rc;
    QApplication app(argc, argv);
    if (const auto rc = HandleProgramOptions(QApplication::arguments(), description))
        return *rc;
    // The title is not set as the display name: X11 would append it to the
    // window's caption, which the running-program check reads.
    app.setProperty("applicationTitle", QString::fromUtf8(kUninstallAppTitle));
    UninstallWindow window;
    window.show();
    return app.exec();
}
