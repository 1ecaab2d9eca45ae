// The start-up and memory baseline: the least a Qt 6 program of this kind
// does, a frameless translucent 357 x 500 window and an event loop.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setWindowTitle("PD7 baseline");
    window.resize(357, 500);
    window.show();
    return app.exec();
}
