// The floor of the cold-start bench: a bare Qt Widgets window of the main
// window's client size, built from the same Qt, doing nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setFixedSize(819, 547);
    w.show();
    return app.exec();
}
