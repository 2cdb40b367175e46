#include "Corvale/shell/AppCoordinator.h"
#include "CorvaleCore/platform/VirtualKeyboardFactory.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/settings/PreferencesFile.h"

#include <QGuiApplication>
#include <QPointer>

namespace corvale {

namespace {

Subscription observeApplicationActivation(std::function<void()> becameActive) {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return Subscription();
    const QMetaObject::Connection connection =
        QObject::connect(application, &QGuiApplication::applicationStateChanged, application,
                         [becameActive = std::move(becameActive)](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive) becameActive();
                         });
    return Subscription([connection] { QObject::disconnect(connection); });
}

std::shared_ptr<PastePermissionStore> makePermissions() {
    auto keyboard = openVirtualKeyboard();
    if (!keyboard) {
        AppLogger::paste().error("Corvale cannot post the paste keystroke: %s", keyboard.error());
        return PastePermissionStore::make(nullptr);
    }
    return PastePermissionStore::make(std::move(*keyboard));
}

}  // namespace

AppCoordinator::Factories AppCoordinator::standardFactories(std::shared_ptr<MainQueue> mainQueue) {
    Factories factories;
    factories.settings = [] { return SettingsStore::make(PreferencesFile::open()); };
    factories.clipboardMonitor = [mainQueue](Duration interval) {
        return ClipboardMonitor::make(mainQueue, interval, AppCoordinatorDefaults::generalPasteboard);
    };
    factories.permissions = makePermissions;
    factories.store = [mainQueue](BackgroundHistoryStore::Configuration configuration) {
        return BackgroundHistoryStore::make(mainQueue, std::move(configuration));
    };
    factories.login = [mainQueue](bool requested) { return LoginItemState::make(mainQueue, requested); };
    // The manager delivers presses through the queue it is given, which the factory keeps alive.
    factories.hotKeys = [mainQueue] { return HotKeyManager::make(*mainQueue); };
    factories.relaunchHelper = [] { return AppRelaunchHelper::make(); };
    factories.observeActivation = observeApplicationActivation;
    return factories;
}

}  // namespace corvale
