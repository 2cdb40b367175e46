#include "Corvale/restore/HistoryRestoreController.h"
#include "Corvale/shell/AppCoordinator.h"
#include "Corvale/shell/QtPreviewImaging.h"
#include "Corvale/shell/SystemWake.h"
#include "Corvale/status/StatusItemController.h"
#include "Corvale/updates/UpdateChecker.h"
#include "Corvale/updates/UpdateDefaults.h"
#include "CorvaleCore/paste/PasteService.h"
#include "CorvaleCore/platform/PointerClicksFactory.h"
#include "CorvaleCore/platform/VirtualKeyboardFactory.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/settings/PreferencesFile.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>

#include <unistd.h>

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

/// The tray icon over the real tray: exported menus where a tray host watches on the session bus, and
/// the front application read from the display, for the quick menu's paste.
std::shared_ptr<StatusItemControlling> makeStatusItem(const std::shared_ptr<MainQueue>& mainQueue,
                                                      StatusItemParts parts) {
    std::shared_ptr<Workspace> workspace;
    if (auto opened = openWorkspace(*mainQueue)) {
        workspace = *std::move(opened);
    } else {
        AppLogger::core().error("Corvale cannot tell which application is in front: " + opened.error().description());
    }
    auto health = parts.health;
    return StatusItemController::make({
        .menu = {
            .mainQueue = mainQueue,
            .store = std::move(parts.store),
            .actions = {},
            .permissions = std::move(parts.permissions),
            .settings = std::move(parts.settings),
            .updates = std::move(parts.updates),
            .frontmostApplication = [workspace]() -> std::shared_ptr<RunningApplication> {
                return workspace ? workspace->frontmostApplication() : nullptr;
            },
            .quit = std::move(parts.quit),
            .openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); },
        },
        // The status is a member of the monitor, which the controller keeps alive through it.
        .health = std::shared_ptr<const Observable<ApplicationHealth>>(health, &health->status()),
        .statusRows = statusMenuRowStyle(),
    });
}

/// The restore controller on the general clipboard, with a workspace and the mouse clicks of its
/// own; null (no restoring) when the workspace or the clipboard cannot be opened. Without the clicks
/// it still restores, only a click no longer ends a restore on its way.
std::shared_ptr<RestoreControlling> makeRestoreController(const std::shared_ptr<MainQueue>& mainQueue,
                                                          RestoreControllerParts parts) {
    auto workspace = openWorkspace(*mainQueue);
    if (!workspace) {
        AppLogger::core().error("Corvale cannot restore clipboard entries: %s", workspace.error());
        return nullptr;
    }
    auto pasteService = PasteService::make(mainQueue, AppCoordinatorDefaults::generalPasteboard, *workspace);
    if (!pasteService) {
        AppLogger::core().error("Corvale cannot restore clipboard entries: %s", pasteService.error());
        return nullptr;
    }
    std::shared_ptr<PointerClicks> clicks;
    if (auto opened = openPointerClicks(*mainQueue)) {
        clicks = *std::move(opened);
    } else {
        AppLogger::core().error("Corvale cannot tell when the mouse is clicked while it restores: %s", opened.error());
    }
    return HistoryRestoreController::make({
        .store = historyRestoreSource(std::move(parts.store)),
        .settings = std::move(parts.settings),
        .permissions = std::move(parts.permissions),
        .canRestore = std::move(parts.canRestore),
        .pasteService = historyPasteService(*pasteService),
        .pasteboard = (*pasteService)->pasteboard(),
        .workspace = *std::move(workspace),
        .clicks = std::move(clicks),
        .alerts = modalRestoreAlerts(),
        .ownProcess = ::getpid(),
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
    factories.components.statusItem = [mainQueue](StatusItemParts parts) {
        return makeStatusItem(mainQueue, std::move(parts));
    };
    factories.components.restoreController = [mainQueue](RestoreControllerParts parts) {
        return makeRestoreController(mainQueue, std::move(parts));
    };
    return factories;
}

}  // namespace corvale
