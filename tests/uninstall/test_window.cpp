// Shows one top-level window (and optionally a transient child window)
// with the titles given, then waits until killed.
//   vemlo_test_window TITLE [TRANSIENT_TITLE]
#include <QApplication>
#include <QDialog>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWidget w;
    w.setWindowTitle(QString::fromUtf8(argv[1]));
    w.resize(200, 100);
    w.show();
    QDialog *child = nullptr;
    if (argc > 2) {
        child = new QDialog(&w);
        child->setWindowTitle(QString::fromUtf8(argv[2]));
        child->show();
    }
    QTimer::singleShot(300, [] {
        QTextStream(stdout) << "ready" << Qt::endl;
    });
    return app.exec();
}
