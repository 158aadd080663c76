#include "UninstallForm.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Uninstall_VemloEGEPersonal"));
    // The title is not set as the display name: X11 would append it to the
    // window's caption, which the running-program check reads.
    app.setProperty("applicationTitle", QString::fromUtf8(kUninstallAppTitle));
    TForm2 form;
    form.show();
    return app.exec();
}
