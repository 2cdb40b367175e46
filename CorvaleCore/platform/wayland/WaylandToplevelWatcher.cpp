#include "CorvaleCore/platform/wayland/WaylandToplevelWatcher.h"

#include "CorvaleCore/platform/wayland/WaylandCompositor.h"
#include "CorvaleCore/platform/wayland/WaylandDisplay.h"
#include "CorvaleCore/platform/wayland/WaylandToplevelList.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include "plasma-window-management-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <span>

namespace corvale::wayland {

namespace {

constexpr std::string_view foreignToplevelInterface = "zwlr_foreign_toplevel_manager_v1";
/// The version this client speaks; 3 adds the parent, which is of no interest here.
constexpr std::uint32_t foreignToplevelVersion = 3;
constexpr std::string_view plasmaWindowsInterface = "org_kde_plasma_window_management";
/// Version 12 is the last whose windows are announced by number only, which is all that is needed.
constexpr std::uint32_t plasmaWindowsVersion = 12;

/// What both protocols' watchers share: the connection read on the runner, the list of windows
/// and the front app id published from it.
class ListWatcher : public WaylandToplevelWatcher {
public:
    ListWatcher(ListedConnection connection, FrontHandler onFrontChange)
        : connection_(std::move(connection)), onFrontChange_(std::move(onFrontChange)) {}

    ListWatcher(const ListWatcher&) = delete;
    ListWatcher& operator=(const ListWatcher&) = delete;

    /// Takes in the windows listed now, once the protocol's global is bound; on the opening thread.
    Result<void> takeInTheFirstListing(std::chrono::steady_clock::time_point deadline) {
        if (!roundTrip(connection_.display.get(), deadline)) return fail(noAnswerError());
        front_ = list_.frontAppId();
        return {};
    }

    std::optional<std::string> frontAppId() const override {
        std::lock_guard lock(mutex_);
        return front_;
    }

protected:
    ~ListWatcher() override = default;

    /// Starts reading on a runner of `runners`; `self` is the watcher, held weakly.
    template <typename Watcher>
    void start(const std::shared_ptr<Watcher>& self, const TaskRunnerFactory& runners) {
        runner_ = runners(".toplevels");
        runner_->async([weak = std::weak_ptr<Watcher>(self)] {
            if (auto watcher = weak.lock()) watcher->waitForEvents(weak);
        });
    }

    /// Ends the runner first, so that the protocol's objects can go.
    void stop() {
        runner_.reset();
        wait_ = {};
    }

    template <typename Watcher>
    void waitForEvents(std::weak_ptr<Watcher> weak) {
        wait_ = runner_->asyncWhenReadable(wl_display_get_fd(connection_.display.get()), [weak] {
            // A broken connection stays readable for ever.
            if (auto watcher = weak.lock(); watcher && watcher->readEvents()) watcher->waitForEvents(weak);
        });
    }

    /// Dispatches what came; false once the connection broke.
    bool readEvents() {
        if (!readAndDispatchEvents(connection_.display.get())) {
            AppLogger::core().error("The list of windows lost its connection to the Wayland compositor");
            publishFront(std::nullopt);
            return false;
        }
        publishFront(list_.frontAppId());
        return true;
    }

    void publishFront(std::optional<std::string> front) {
        {
            std::lock_guard lock(mutex_);
            if (front == front_) return;
            front_ = front;
        }
        if (onFrontChange_) onFrontChange_(front);
    }

    const ListedConnection connection_;
    const FrontHandler onFrontChange_;
    // The runner.
    WaylandToplevelList list_;

private:
    Subscription wait_;
    mutable std::mutex mutex_;
    std::optional<std::string> front_;
    // Declared last, so that it ends first, while what its tasks use is still there.
    std::unique_ptr<TaskRunner> runner_;
};

/// The windows of wlr-foreign-toplevel-management (sway and other wlroots desktops, Hyprland).
class ForeignToplevelWatcher final : public ListWatcher, public std::enable_shared_from_this<ForeignToplevelWatcher> {
public:
    using ListWatcher::ListWatcher;
    friend class ListWatcher;

    ~ForeignToplevelWatcher() override {
        stop();
        for (zwlr_foreign_toplevel_handle_v1* handle : handles_)
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
        if (manager_ != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    }

    /// Binds the manager and takes in the windows listed now; on the opening thread.
    Result<void> bind(const WaylandGlobal& global, std::chrono::steady_clock::time_point deadline) {
        manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(connection_.registry.get(), global.name, &zwlr_foreign_toplevel_manager_v1_interface,
                             std::min(global.version, foreignToplevelVersion)));
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &managerListener, this);
        return takeInTheFirstListing(deadline);
    }

    void start(const TaskRunnerFactory& runners) { ListWatcher::start(shared_from_this(), runners); }

private:
    static WaylandToplevelList::Handle keyOf(zwlr_foreign_toplevel_handle_v1* handle) {
        return reinterpret_cast<WaylandToplevelList::Handle>(handle);
    }

    static bool isActivated(const wl_array* state) {
        const std::span<const std::uint32_t> entries(static_cast<const std::uint32_t*>(state->data),
                                                     state->size / sizeof(std::uint32_t));
        return std::ranges::find(entries, static_cast<std::uint32_t>(
                                              ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)) != entries.end();
    }

    static ForeignToplevelWatcher& self(void* data) { return *static_cast<ForeignToplevelWatcher*>(data); }

    static const zwlr_foreign_toplevel_manager_v1_listener managerListener;
    static const zwlr_foreign_toplevel_handle_v1_listener handleListener;

    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    // The runner.
    std::set<zwlr_foreign_toplevel_handle_v1*> handles_;
};

const zwlr_foreign_toplevel_manager_v1_listener ForeignToplevelWatcher::managerListener{
    .toplevel =
        [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
            self(data).handles_.insert(handle);
            zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, data);
        },
    .finished = [](void*, zwlr_foreign_toplevel_manager_v1*) {},
};

const zwlr_foreign_toplevel_handle_v1_listener ForeignToplevelWatcher::handleListener{
    .title = [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
    .app_id = [](void* data, zwlr_foreign_toplevel_handle_v1* handle,
                 const char* appId) { self(data).list_.setPendingAppId(keyOf(handle), appId); },
    .output_enter = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    .output_leave = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    .state = [](void* data, zwlr_foreign_toplevel_handle_v1* handle,
                wl_array* state) { self(data).list_.setPendingActivated(keyOf(handle), isActivated(state)); },
    .done = [](void* data, zwlr_foreign_toplevel_handle_v1* handle) { self(data).list_.commit(keyOf(handle)); },
    .closed =
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle) {
            ForeignToplevelWatcher& watcher = self(data);
            watcher.list_.close(keyOf(handle));
            watcher.handles_.erase(handle);
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
        },
    .parent = [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
};

/// The windows of KWin's window management, which KWin offers only to programs that its desktop
/// entry declares (X-KDE-Wayland-Interfaces).
class PlasmaWindowWatcher final : public ListWatcher, public std::enable_shared_from_this<PlasmaWindowWatcher> {
public:
    using ListWatcher::ListWatcher;
    friend class ListWatcher;

    ~PlasmaWindowWatcher() override {
        stop();
        for (const auto& [window, id] : windows_)
            org_kde_plasma_window_destroy(window);
        if (manager_ != nullptr) org_kde_plasma_window_management_destroy(manager_);
    }

    /// Binds the manager and takes in the windows listed now, with their state; on the opening
    /// thread.
    Result<void> bind(const WaylandGlobal& global, std::chrono::steady_clock::time_point deadline) {
        manager_ = static_cast<org_kde_plasma_window_management*>(
            wl_registry_bind(connection_.registry.get(), global.name, &org_kde_plasma_window_management_interface,
                             std::min(global.version, plasmaWindowsVersion)));
        org_kde_plasma_window_management_add_listener(manager_, &managerListener, this);
        // The windows, then their states.
        if (!roundTrip(connection_.display.get(), deadline)) return fail(noAnswerError());
        return takeInTheFirstListing(deadline);
    }

    void start(const TaskRunnerFactory& runners) { ListWatcher::start(shared_from_this(), runners); }

private:
    using Handle = WaylandToplevelList::Handle;

    void announced(std::uint32_t id) {
        org_kde_plasma_window* window = org_kde_plasma_window_management_get_window(manager_, id);
        windows_[window] = id;
        org_kde_plasma_window_add_listener(window, &windowListener, this);
    }

    /// Each of the window's events is a whole change.
    void changed(org_kde_plasma_window* window, const std::function<void(WaylandToplevelList&, Handle)>& change) {
        const auto found = windows_.find(window);
        if (found == windows_.end()) return;
        change(list_, found->second);
        list_.commit(found->second);
    }

    void unmapped(org_kde_plasma_window* window) {
        const auto found = windows_.find(window);
        if (found == windows_.end()) return;
        list_.close(found->second);
        windows_.erase(found);
        org_kde_plasma_window_destroy(window);
    }

    static PlasmaWindowWatcher& self(void* data) { return *static_cast<PlasmaWindowWatcher*>(data); }

    static const org_kde_plasma_window_management_listener managerListener;
    static const org_kde_plasma_window_listener windowListener;

    org_kde_plasma_window_management* manager_ = nullptr;
    // The runner.
    std::map<org_kde_plasma_window*, Handle> windows_;
};

const org_kde_plasma_window_management_listener PlasmaWindowWatcher::managerListener{
    .show_desktop_changed = [](void*, org_kde_plasma_window_management*, std::uint32_t) {},
    .window = [](void* data, org_kde_plasma_window_management*, std::uint32_t id) { self(data).announced(id); },
    .stacking_order_changed = [](void*, org_kde_plasma_window_management*, wl_array*) {},
    .stacking_order_uuid_changed = [](void*, org_kde_plasma_window_management*, const char*) {},
    .window_with_uuid = [](void*, org_kde_plasma_window_management*, std::uint32_t, const char*) {},
};

const org_kde_plasma_window_listener PlasmaWindowWatcher::windowListener{
    .title_changed = [](void*, org_kde_plasma_window*, const char*) {},
    .app_id_changed =
        [](void* data, org_kde_plasma_window* window, const char* appId) {
            self(data).changed(window, [appId = std::string(appId)](WaylandToplevelList& list, Handle handle) {
                list.setPendingAppId(handle, appId);
            });
        },
    .state_changed =
        [](void* data, org_kde_plasma_window* window, std::uint32_t flags) {
            const bool active = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
            self(data).changed(window, [active](WaylandToplevelList& list, Handle handle) {
                list.setPendingActivated(handle, active);
            });
        },
    .virtual_desktop_changed = [](void*, org_kde_plasma_window*, std::int32_t) {},
    .themed_icon_name_changed = [](void*, org_kde_plasma_window*, const char*) {},
    .unmapped = [](void* data, org_kde_plasma_window* window) { self(data).unmapped(window); },
    .initial_state = [](void*, org_kde_plasma_window*) {},
    .parent_window = [](void*, org_kde_plasma_window*, org_kde_plasma_window*) {},
    .geometry = [](void*, org_kde_plasma_window*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) {},
    .icon_changed = [](void*, org_kde_plasma_window*) {},
    .pid_changed = [](void*, org_kde_plasma_window*, std::uint32_t) {},
    .virtual_desktop_entered = [](void*, org_kde_plasma_window*, const char*) {},
    .virtual_desktop_left = [](void*, org_kde_plasma_window*, const char*) {},
    .application_menu = [](void*, org_kde_plasma_window*, const char*, const char*) {},
    .activity_entered = [](void*, org_kde_plasma_window*, const char*) {},
    .activity_left = [](void*, org_kde_plasma_window*, const char*) {},
    .resource_name_changed = [](void*, org_kde_plasma_window*, const char*) {},
};

template <typename Watcher>
Result<std::shared_ptr<WaylandToplevelWatcher>> watch(ListedConnection connection, const WaylandGlobal& global,
                                                      std::chrono::steady_clock::time_point deadline,
                                                      const TaskRunnerFactory& runners,
                                                      WaylandToplevelWatcher::FrontHandler onFrontChange) {
    auto watcher = std::make_shared<Watcher>(std::move(connection), std::move(onFrontChange));
    if (auto bound = watcher->bind(global, deadline); !bound) return fail(bound.error());
    watcher->start(runners);
    return std::shared_ptr<WaylandToplevelWatcher>(std::move(watcher));
}

}  // namespace

Result<std::shared_ptr<WaylandToplevelWatcher>> WaylandToplevelWatcher::open(const TaskRunnerFactory& runners,
                                                                             FrontHandler onFrontChange) {
    const auto deadline = answerDeadline();
    auto connection = connectAndListGlobals(deadline);
    if (!connection) return fail(connection.error());
    const auto& globals = connection->globals;
    if (const auto global = std::ranges::find(globals, foreignToplevelInterface, &WaylandGlobal::interface);
        global != globals.end()) {
        const WaylandGlobal chosen = *global;
        return watch<ForeignToplevelWatcher>(*std::move(connection), chosen, deadline, runners,
                                             std::move(onFrontChange));
    }
    if (const auto global = std::ranges::find(globals, plasmaWindowsInterface, &WaylandGlobal::interface);
        global != globals.end()) {
        const WaylandGlobal chosen = *global;
        return watch<PlasmaWindowWatcher>(*std::move(connection), chosen, deadline, runners, std::move(onFrontChange));
    }
    return std::shared_ptr<WaylandToplevelWatcher>();
}

}  // namespace corvale::wayland
