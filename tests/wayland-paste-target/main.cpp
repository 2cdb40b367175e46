// A small Wayland application window that pastes as text editors do, for the tests of the paste
// keystroke on Wayland: a text field in a window of Qt's Wayland platform (app id
// "wayland-paste-target"). It prints "ready" once its window is active with the keyboard focus in
// the field, then "pasted <text>" each time text arrives in the field (Control+V pastes the
// clipboard there), which it then empties again. Output is flushed line by line. It runs until
// killed. Exit status: 1 when it cannot open Qt's Wayland platform.

#include <QApplication>
#include <QLineEdit>

#include <cstdio>

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "wayland");
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("wayland-paste-target"));
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("Wayland paste target"));
    field.resize(400, 40);
    bool ready = false;
    const auto sayReadyOnce = [&] {
        if (ready || QGuiApplication::applicationState() != Qt::ApplicationActive || !field.hasFocus()) return;
        ready = true;
        say(QStringLiteral("ready"));
    };
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &field, sayReadyOnce);
    QObject::connect(&application, &QApplication::focusChanged, &field, sayReadyOnce);
    QObject::connect(&field, &QLineEdit::textChanged, &field, [&field](const QString& text) {
        if (text.isEmpty()) return;
        say(QStringLiteral("pasted ") + text);
        field.clear();
    });
    field.show();
    field.setFocus();
    return QApplication::exec();
}
