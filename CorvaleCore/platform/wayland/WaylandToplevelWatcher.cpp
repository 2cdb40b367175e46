#include "CorvaleCore/platform/wayland/WaylandToplevelWatcher.h"

#include "CorvaleCore/platform/wayland/WaylandCompositor.h"
#include "CorvaleCore/platform/wayland/WaylandDisplay.h"
#include "CorvaleCore/platform/wayland/WaylandToplevelList.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <span>

namespace corvale::wayland {

namespace {

constexpr std::string_view managerInterface = "zwlr_foreign_toplevel_manager_v1";
/// The version this client speaks; 3 adds the parent, which is of no interest here.
constexpr std::uint32_t managerVersion = 3;

class ForeignToplevelWatcher final : public WaylandToplevelWatcher,
                                     public std::enable_shared_from_this<ForeignToplevelWatcher> {
public:
    ForeignToplevelWatcher(ListedConnection connection, FrontHandler onFrontChange)
        : connection_(std::move(connection)), onFrontChange_(std::move(onFrontChange)) {}

    ~ForeignToplevelWatcher() override {
        runner_.reset();
        wait_ = {};
        for (zwlr_foreign_toplevel_handle_v1* handle : handles_)
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
        if (manager_ != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    }

    ForeignToplevelWatcher(const ForeignToplevelWatcher&) = delete;
    ForeignToplevelWatcher& operator=(const ForeignToplevelWatcher&) = delete;

    /// Binds the manager and takes in the windows listed now; on the opening thread.
    Result<void> bind(const WaylandGlobal& global, std::chrono::steady_clock::time_point deadline) {
        manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(connection_.registry.get(), global.name, &zwlr_foreign_toplevel_manager_v1_interface,
                             std::min(global.version, managerVersion)));
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &managerListener, this);
        if (!roundTrip(connection_.display.get(), deadline)) return fail(noAnswerError());
        front_ = list_.frontAppId();
        return {};
    }

    void start(const TaskRunnerFactory& runners) {
        runner_ = runners(".toplevels");
        runner_->async(weakCallback(weak_from_this(), [](ForeignToplevelWatcher& self) { self.waitForEvents(); }));
    }

    std::optional<std::string> frontAppId() const override {
        std::lock_guard lock(mutex_);
        return front_;
    }

private:
    // The runner (the opening thread while opening).

    void waitForEvents() {
        wait_ = runner_->asyncWhenReadable(wl_display_get_fd(connection_.display.get()),
                                           weakCallback(weak_from_this(), [](ForeignToplevelWatcher& self) {
                                               // A broken connection stays readable for ever.
                                               if (self.readEvents()) self.waitForEvents();
                                           }));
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

    const ListedConnection connection_;
    const FrontHandler onFrontChange_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;

    // The runner.
    WaylandToplevelList list_;
    std::set<zwlr_foreign_toplevel_handle_v1*> handles_;
    Subscription wait_;

    mutable std::mutex mutex_;
    std::optional<std::string> front_;

    // Declared last, so that it ends first, while what its tasks use is still there.
    std::unique_ptr<TaskRunner> runner_;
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

}  // namespace

Result<std::shared_ptr<WaylandToplevelWatcher>> WaylandToplevelWatcher::open(const TaskRunnerFactory& runners,
                                                                             FrontHandler onFrontChange) {
    const auto deadline = answerDeadline();
    auto connection = connectAndListGlobals(deadline);
    if (!connection) return fail(connection.error());
    const auto global = std::ranges::find(connection->globals, managerInterface, &WaylandGlobal::interface);
    if (global == connection->globals.end()) return std::shared_ptr<WaylandToplevelWatcher>();
    const WaylandGlobal manager = *global;
    auto watcher = std::make_shared<ForeignToplevelWatcher>(*std::move(connection), std::move(onFrontChange));
    if (auto bound = watcher->bind(manager, deadline); !bound) return fail(bound.error());
    watcher->start(runners);
    return std::shared_ptr<WaylandToplevelWatcher>(std::move(watcher));
}

}  // namespace corvale::wayland
