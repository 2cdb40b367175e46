// The floor of the application's start-up, idle processor time and memory: a Qt Widgets program that
// connects to the display, enters its event loop and leaves it at once, or, with --idle, stays in it
// doing nothing until it is ended.
#include <QApplication>
#include <QTimer>

#include <cstring>

int main(int argc, char** argv) {
    const bool idle = argc > 1 && std::strcmp(argv[1], "--idle") == 0;
    QApplication application(argc, argv);
    if (!idle) QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return application.exec();
}
