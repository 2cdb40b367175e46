/*
 * Follows the application in front by the app ids that the compositor reports, and leaves running
 * applications, launches, ends and wake-ups to the `xwayland` workspace, if there is one. `make`
 * opens the watcher, whose reports go through the main queue to `frontChanged`; that replaces
 * `front_` and then tells the activation observers. Without a watcher the front application stays
 * unknown, while the rest works as before.
 */
#include "CorvaleCore/platform/WaylandSessionWorkspace.h"

#include "CorvaleCore/platform/wayland/WaylandToplevelWatcher.h"
#include "CorvaleCore/platform/xdg/ApplicationIdentityResolver.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/WeakCallback.h"

namespace corvale {

/// The application of the window in front, while it is; its app id stands for it as a desktop file
/// and as a window class would.
class WaylandSessionWorkspace::FrontApplication final : public RunningApplication {
public:
    FrontApplication(std::string appId, std::optional<std::string> identity,
                     std::weak_ptr<WaylandSessionWorkspace> workspace)
        : appId_(std::move(appId)), identity_(std::move(identity)), workspace_(std::move(workspace)) {}

    [[nodiscard]] const std::string& appId() const { return appId_; }

    [[nodiscard]] std::optional<std::string> bundleIdentifier() const override { return identity_; }
    // The compositor's report carries an app id and no process, so there is no identifier to give,
    // nor an end to notice.
    [[nodiscard]] pid_t processIdentifier() const override { return -1; }
    [[nodiscard]] bool isTerminated() const override { return false; }
    /// Whether this application is in front again or still: the compositor names applications, not
    /// windows, so a menu of Corvale's that took the keyboard for a while does not make it another.
    [[nodiscard]] bool isActive() const override {
        // Held weakly, as the workspace owns this object through `front_` and observers may keep
        // it longer. Comparing ids rather than objects lets an older object count as active once
        // its application returns; with the workspace gone the answer is false.
        const auto workspace = workspace_.lock();
        return workspace && workspace->front_ && workspace->front_->appId() == appId_;
    }
    bool activate() override { return false; }

private:
    const std::string appId_;
    const std::optional<std::string> identity_;
    const std::weak_ptr<WaylandSessionWorkspace> workspace_;
};

std::shared_ptr<WaylandSessionWorkspace> WaylandSessionWorkspace::make(
    MainQueue& mainQueue, std::shared_ptr<Workspace> xwayland, std::shared_ptr<DesktopEntryCatalog> applications,
    const TaskRunnerFactory& runners) {
    if (!applications) applications = std::make_shared<DesktopEntryCatalog>();
    // A `shared_ptr` must own the object before `weak_from_this` gives a usable pointer, so the
    // watcher is opened here and not in the constructor.
    std::shared_ptr<WaylandSessionWorkspace> made(
        new WaylandSessionWorkspace(std::move(xwayland), std::move(applications)));
    auto toplevels = wayland::WaylandToplevelWatcher::open(
        runners, [weak = made->weak_from_this(), &mainQueue](const std::optional<std::string>& appId) {
            // The id is copied into the task, which runs after this call has returned. The weak
            // pointer is locked only there, so a report that outlives the workspace does nothing.
            mainQueue.post([weak, appId] {
                if (const auto self = weak.lock()) self->frontChanged(appId);
            });
        });
    // Three outcomes: an error is logged, a null watcher leaves `toplevels_` empty without a
    // message, and a real one is kept and asked at once for the application already in front.
    if (!toplevels) {
        AppLogger::core().error("Cannot follow the compositor's windows; the front application stays unknown",
                                toplevels.error());
    } else if (*toplevels) {
        made->toplevels_ = *std::move(toplevels);
        made->frontChanged(made->toplevels_->frontAppId());
    }
    return made;
}

WaylandSessionWorkspace::WaylandSessionWorkspace(std::shared_ptr<Workspace> xwayland,
                                                 std::shared_ptr<DesktopEntryCatalog> applications)
    : xwayland_(std::move(xwayland)), applications_(std::move(applications)) {}

WaylandSessionWorkspace::~WaylandSessionWorkspace() = default;

void WaylandSessionWorkspace::frontChanged(const std::optional<std::string>& appId) {
    // Reports that change nothing end here, so going from one window to another with the same app
    // id is no activation. Two empty values are equal too.
    if (appId == (front_ ? std::optional(front_->appId()) : std::nullopt)) return;
    if (!appId) {
        front_.reset();
        activations_.notify(nullptr);
        return;
    }
    const WindowApplicationHints hints{.kdeDesktopFile = *appId, .wmClassClass = *appId};
    // Set before observers are told, so that one asking for the frontmost application gets the new
    // one. The identity may stay empty when the id resolves to nothing.
    front_ = std::make_shared<FrontApplication>(*appId, resolveApplicationIdentity(*applications_->index(), hints, {}),
                                                weak_from_this());
    activations_.notify(front_);
}

std::shared_ptr<RunningApplication> WaylandSessionWorkspace::frontmostApplication() { return front_; }

// Tells an empty `front_` that means no application in front from one that means nobody is
// watching.
bool WaylandSessionWorkspace::knowsFrontApplication() const { return toplevels_ != nullptr; }

// The front application known by its app id is not added to this list.
std::vector<std::shared_ptr<RunningApplication>> WaylandSessionWorkspace::runningApplications() {
    return xwayland_ ? xwayland_->runningApplications() : std::vector<std::shared_ptr<RunningApplication>>{};
}

std::vector<std::shared_ptr<RunningApplication>> WaylandSessionWorkspace::runningApplications(
    std::string_view bundleIdentifier) {
    return xwayland_ ? xwayland_->runningApplications(bundleIdentifier)
                     : std::vector<std::shared_ptr<RunningApplication>>{};
}

// Fed by `frontChanged` alone; activations seen by `xwayland_` are not passed on.
Subscription WaylandSessionWorkspace::observeActivation(ApplicationObserver observer) {
    return activations_.add(std::move(observer));
}

// Without `xwayland_` the observer is dropped and the caller gets an empty subscription, as in the
// two methods below.
Subscription WaylandSessionWorkspace::observeLaunch(ApplicationObserver observer) {
    return xwayland_ ? xwayland_->observeLaunch(std::move(observer)) : Subscription();
}

Subscription WaylandSessionWorkspace::observeTermination(ApplicationObserver observer) {
    return xwayland_ ? xwayland_->observeTermination(std::move(observer)) : Subscription();
}

Subscription WaylandSessionWorkspace::observeWake(std::function<void()> observer) {
    return xwayland_ ? xwayland_->observeWake(std::move(observer)) : Subscription();
}

}  // namespace corvale
