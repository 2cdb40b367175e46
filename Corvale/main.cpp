// The program `corvale`: the tray application. It opens no window at start and has no taskbar
// entry; everything is reached from the tray icon.
#include "Corvale/shell/AppCoordinator.h"
#include "Corvale/shell/AppDelegate.h"
#include "Corvale/shell/QtMainQueue.h"
#include "CorvaleCore/runtime/ApplicationIdentity.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvale"));
    QApplication::setApplicationVersion(QStringLiteral(CORVALE_VERSION));
    QApplication::setDesktopFileName(QString::fromUtf8(corvale::applicationIdentifier));
    // Closing the last window leaves the application running in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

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
