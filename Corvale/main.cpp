// The program `corvale`: the tray application. It opens no window at start and has no taskbar
// entry; everything is reached from the tray icon.
#include "Corvale/commands/CommandClient.h"
#include "Corvale/look/DesktopPalette.h"
#include "Corvale/shell/AppCoordinator.h"
#include "Corvale/shell/AppDelegate.h"
#include "Corvale/shell/QtMainQueue.h"
#include "CorvaleCore/app/CommandLine.h"
#include "CorvaleCore/runtime/ApplicationIdentity.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

/// Prints what `request` says and gives the exit status, or nothing when the application is to run.
std::optional<int> answer(const corvale::CommandLineRequest& request) {
    switch (request.action) {
        case corvale::CommandLineRequest::Action::run:
        case corvale::CommandLineRequest::Action::command:
            return std::nullopt;
        case corvale::CommandLineRequest::Action::print:
            std::fputs(request.message.c_str(), stdout);
            return 0;
        case corvale::CommandLineRequest::Action::refuse:
            std::fputs(request.message.c_str(), stderr);
            return corvale::CommandLineDefaults::usageStatus;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // The help and the version are answered in the user's language, without a display.
    std::setlocale(LC_ALL, "");
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const corvale::CommandLineRequest request = corvale::readCommandLine(arguments, CORVALE_VERSION);
    if (const auto status = answer(request)) return *status;
    if (request.command) {
        // A client of the running instance: no display, no tray.
        QCoreApplication client(argc, argv);
        return corvale::runHistoryCommand(*request.command, QDBusConnection::sessionBus());
    }

    QApplication application(argc, argv);
    // The toolkit has taken its own options; whatever is left is not ours either.
    const std::vector<std::string> leftStrings = [] {
        std::vector<std::string> left;
        for (const QString& argument : QApplication::arguments().mid(1))
            left.push_back(argument.toStdString());
        return left;
    }();
    const std::vector<std::string_view> left(leftStrings.begin(), leftStrings.end());
    if (const auto status = answer(corvale::unexpectedArguments(left))) return *status;
    QApplication::setApplicationName(QStringLiteral("Corvale"));
    QApplication::setApplicationVersion(QStringLiteral(CORVALE_VERSION));
    QApplication::setDesktopFileName(QString::fromUtf8(corvale::applicationIdentifier));
    // Closing the last window leaves the application running in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    const corvale::Subscription readablePalette = corvale::keepPlaceholderTextReadable();

    const corvale::HistoryStoragePaths paths{corvale::HistoryStoragePaths::defaultBase()};
    const auto mainQueue = corvale::QtMainQueue::make();
    auto delegate = corvale::AppDelegate::make(
        paths.instanceOwnerLock(), QDBusConnection::sessionBus(), mainQueue,
        [](int status) { QCoreApplication::exit(status); },
        [mainQueue](corvale::Task requestTermination) {
            auto factories = corvale::AppCoordinator::standardFactories(mainQueue);
            factories.requestTermination = std::move(requestTermination);
            return corvale::AppCoordinator::make(mainQueue, std::move(factories));
        });
    delegate->observeTerminationRequests();
    // Start-up runs inside the event loop, so that its asynchronous steps can end it.
    QTimer::singleShot(0, &application, [&delegate] { delegate->applicationDidFinishLaunching(); });
    return application.exec();
}
