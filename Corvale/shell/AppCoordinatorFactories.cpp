#include "Corvale/shell/AppCoordinator.h"
#include "Corvale/shell/QtPreviewImaging.h"
#include "Corvale/shell/SystemWake.h"
#include "Corvale/updates/UpdateChecker.h"
#include "Corvale/updates/UpdateDefaults.h"
#include "CorvaleCore/platform/VirtualKeyboardFactory.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/settings/PreferencesFile.h"

#include <QDBusConnection>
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

/// The update check, told of wakes by logind, or without a system bus by a workspace of its own.
std::shared_ptr<UpdateChecking> makeUpdateChecker(const std::shared_ptr<MainQueue>& mainQueue,
                                                  std::shared_ptr<SettingsStore> settings) {
    const auto wake =
        SystemWake::make(QDBusConnection::systemBus(), [mainQueue](std::function<void()> observer) -> Subscription {
            auto workspace = openWorkspace(*mainQueue);
            if (!workspace) {
                AppLogger::core().error("Corvale cannot tell when the machine wakes: " +
                                        workspace.error().description());
                return {};
            }
            auto observation = (*workspace)->observeWake(std::move(observer));
            // The workspace lives as long as the observation.
            return Subscription([workspace = *std::move(workspace),
                                 observation = std::make_shared<Subscription>(std::move(observation))]() mutable {
                observation->reset();
                workspace.reset();
            });
        });
    return UpdateChecker::make({
        .settings = std::move(settings),
        .mainQueue = mainQueue,
        .observeWake = [wake](std::function<void()> observer) { return wake->observe(std::move(observer)); },
        .manifest = UpdateDefaults::manifest(),
        .currentVersion = CORVALE_VERSION,
    });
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
        configuration.previewImaging = QtPreviewImaging::make();
        return BackgroundHistoryStore::make(mainQueue, std::move(configuration));
    };
    factories.login = [mainQueue](bool requested) { return LoginItemState::make(mainQueue, requested); };
    // The manager delivers presses through the queue it is given, which the factory keeps alive.
    factories.hotKeys = [mainQueue] { return HotKeyManager::make(*mainQueue); };
    factories.relaunchHelper = [] { return AppRelaunchHelper::make(); };
    factories.observeActivation = observeApplicationActivation;
    factories.components.updates = [mainQueue](std::shared_ptr<SettingsStore> settings) {
        return makeUpdateChecker(mainQueue, std::move(settings));
    };
    return factories;
}

}  // namespace corvale
