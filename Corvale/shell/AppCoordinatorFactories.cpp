#include "Corvale/look/QtPreviewImaging.h"
#include "Corvale/portal/PortalGlobalShortcuts.h"
#include "Corvale/restore/ModalRestoreAlerts.h"
#include "Corvale/shell/AppCoordinator.h"
#include "Corvale/shell/SystemWake.h"
#include "Corvale/status/StatusItemController.h"
#include "Corvale/updates/UpdateChecker.h"
#include "Corvale/updates/UpdateDefaults.h"
#include "CorvaleCore/app/HistoryRestoreController.h"
#include "CorvaleCore/paste/PasteService.h"
#include "CorvaleCore/platform/ClipboardBackend.h"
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

/// The display's workspace, opened when first asked for and shared while anyone holds it, so that
/// the clipboard monitor, the tray icon, the restore controller and the wake watch follow the display
/// and the process table over one set of connections. It reads the desktop entries from `applications`,
/// the catalogue the windows list. Main thread.
class SharedWorkspace {
public:
    SharedWorkspace(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<DesktopEntryCatalog> applications)
        : mainQueue_(std::move(mainQueue)), applications_(std::move(applications)) {}

    [[nodiscard]] Result<std::shared_ptr<Workspace>> open() {
        if (auto shared = workspace_.lock()) return shared;
        auto opened = openWorkspace(*mainQueue_, applications_);
        if (opened) workspace_ = *opened;
        return opened;
    }

private:
    const std::shared_ptr<MainQueue> mainQueue_;
    const std::shared_ptr<DesktopEntryCatalog> applications_;
    std::weak_ptr<Workspace> workspace_;
};

/// Whether the desktop is sway, whose configuration line the Shortcuts page can show.
bool desktopIsSway() {
    const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    return !qEnvironmentVariableIsEmpty("SWAYSOCK") ||
           desktops.split(QLatin1Char(':')).contains(QStringLiteral("sway"), Qt::CaseInsensitive);
}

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

/// The update check, told of wakes by logind, or without a system bus by the workspace.
std::shared_ptr<UpdateChecking> makeUpdateChecker(const std::shared_ptr<MainQueue>& mainQueue,
                                                  const std::shared_ptr<SharedWorkspace>& workspaces,
                                                  std::shared_ptr<SettingsStore> settings) {
    const auto wake =
        SystemWake::make(QDBusConnection::systemBus(), [workspaces](std::function<void()> observer) -> Subscription {
            auto workspace = workspaces->open();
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
                                                      SharedWorkspace& workspaces, StatusItemParts parts) {
    std::shared_ptr<Workspace> workspace;
    if (auto opened = workspaces.open()) {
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
            .openUpdateWebsite = [] { QDesktopServices::openUrl(UpdateDefaults::website()); },
        },
        // The status is a member of the monitor, which the controller keeps alive through it.
        .health = std::shared_ptr<const Observable<ApplicationHealth>>(health, &health->status()),
        .statusRows = statusMenuRowStyle(),
    });
}

/// The restore controller on the general clipboard, with the workspace and the mouse clicks; null
/// (no restoring) when the workspace or the clipboard cannot be opened. Without the clicks it still
/// restores, only a click no longer ends a restore on its way.
std::shared_ptr<RestoreControlling> makeRestoreController(const std::shared_ptr<MainQueue>& mainQueue,
                                                          SharedWorkspace& workspaces, RestoreControllerParts parts) {
    auto workspace = workspaces.open();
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
        .store = std::move(parts.store),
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
    // One catalogue of desktop entries for the workspace and the windows: the folders are scanned once.
    const auto applications = std::make_shared<DesktopEntryCatalog>();
    const auto workspaces = std::make_shared<SharedWorkspace>(mainQueue, applications);
    factories.settings = [] { return SettingsStore::make(PreferencesFile::open()); };
    factories.clipboardMonitor = [mainQueue,
                                  workspaces](Duration interval) -> Result<std::shared_ptr<ClipboardMonitor>> {
        auto workspace = workspaces->open();
        if (!workspace) return fail(workspace.error());
        return ClipboardMonitor::make(mainQueue, interval, AppCoordinatorDefaults::generalPasteboard,
                                      *std::move(workspace));
    };
    factories.permissions = makePermissions;
    factories.store = [mainQueue](BackgroundHistoryStore::Configuration configuration) {
        configuration.previewImaging = QtPreviewImaging::make();
        return BackgroundHistoryStore::make(mainQueue, std::move(configuration));
    };
    factories.login = [mainQueue](bool requested) { return LoginItemState::make(mainQueue, requested); };
    // The manager delivers presses through the queue it is given, which the factory keeps alive.
    // On a Wayland desktop, the portal binds the shortcuts where it can; key grabs on Xwayland
    // reach Corvale only while an X11 window has the focus.
    const auto portalShortcuts = std::make_shared<std::weak_ptr<PortalGlobalShortcuts>>();
    factories.hotKeys = [mainQueue, portalShortcuts]() -> std::shared_ptr<HotKeyRegistering> {
        auto grabs = HotKeyManager::make(*mainQueue);
        const ClipboardBackendChoice& session = clipboardBackend();
        if (session.backend != ClipboardBackend::wayland && !session.isWaylandWithoutDataControl) return grabs;
        auto portal = PortalGlobalShortcuts::make(QDBusConnection::sessionBus(), std::move(grabs), desktopIsSway());
        *portalShortcuts = portal;
        return portal;
    };
    factories.desktopShortcuts = [portalShortcuts] {
        const auto portal = portalShortcuts->lock();
        if (!portal) return DesktopShortcuts{};
        return DesktopShortcuts{
            .binding = std::shared_ptr<const Observable<DesktopShortcutBinding>>(portal, &portal->binding()),
            .configure =
                [weak = std::weak_ptr<PortalGlobalShortcuts>(portal)] {
                    if (auto shared = weak.lock()) shared->configureShortcuts();
                },
        };
    };
    factories.relaunchHelper = [] { return AppRelaunchHelper::make(); };
    factories.applications = [applications] { return applications; };
    factories.desktopAbilities = [workspaces] {
        const auto workspace = workspaces->open();
        // The keystroke is typed on the display whose clipboard Corvale sets.
        return DesktopAbilities{
            .tellsFrontApplication = workspace && (*workspace)->knowsFrontApplication(),
            .keystrokes = clipboardBackend().backend == ClipboardBackend::wayland
                              ? DesktopAbilities::Keystrokes::waylandVirtualKeyboard
                              : DesktopAbilities::Keystrokes::x11TestExtension,
            .checksForUpdates = !UpdateDefaults::website().isEmpty(),
        };
    };
    factories.observeActivation = observeApplicationActivation;
    factories.components.updates = [mainQueue, workspaces](std::shared_ptr<SettingsStore> settings) {
        return makeUpdateChecker(mainQueue, workspaces, std::move(settings));
    };
    factories.components.statusItem = [mainQueue, workspaces](StatusItemParts parts) {
        return makeStatusItem(mainQueue, *workspaces, std::move(parts));
    };
    factories.components.restoreController = [mainQueue, workspaces](RestoreControllerParts parts) {
        return makeRestoreController(mainQueue, *workspaces, std::move(parts));
    };
    return factories;
}

}  // namespace corvale
