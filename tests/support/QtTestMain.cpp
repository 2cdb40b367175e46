// Entry point of the application's tests: one QApplication for the process, on the offscreen
// platform unless the environment names another, then the registered test classes.
#include "tests/support/QtTestRegistry.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstring>

namespace corvale::testing {

std::map<std::string, QtTestFactory>& registeredQtTests() {
    // A local static, because the registrations run during static initialization of other files,
    // in no fixed order among them; the first one builds the map.
    static std::map<std::string, QtTestFactory> tests;
    return tests;
}

}  // namespace corvale::testing

int main(int argc, char** argv) {
    // Has to come before the QApplication, whose constructor picks the platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Otherwise a test closing its last window could ask the shared application to quit.
    QApplication::setQuitOnLastWindowClosed(false);

    const auto& tests = corvale::testing::registeredQtTests();
    QStringList qtestArguments{QString::fromLocal8Bit(argv[0])};
    std::string selected;
    for (int index = 1; index < argc; ++index) {
        // For `Name -v2` the class name is taken out and QTest gets the program name and `-v2`.
        if (index == 1 && argv[1][0] != '-' && tests.contains(argv[1])) {
            selected = argv[1];
        } else {
            qtestArguments << QString::fromLocal8Bit(argv[index]);
        }
    }
    // Without this stop, a mistyped class name would reach every class as a QTest argument.
    if (argc > 1 && argv[1][0] != '-' && selected.empty()) {
        std::fprintf(stderr, "No test class named %s\n", argv[1]);
        return 2;
    }

    int failures = 0;
    for (const auto& [name, factory] : tests) {
        if (!selected.empty() && name != selected) continue;
        const auto test = factory();
        failures += QTest::qExec(test.get(), qtestArguments);
    }
    // Reduced to 0 or 1 because an exit status keeps only the low 8 bits: 256 failures would read
    // as success.
    return failures == 0 ? 0 : 1;
}
