// The floor of the application's start-up: a Qt Widgets program that connects to the display,
// enters its event loop and leaves it at once.
#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return application.exec();
}
