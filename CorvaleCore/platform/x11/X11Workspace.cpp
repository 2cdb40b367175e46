/*
 * Answers questions about running applications from a main-thread cache and turns new snapshots
 * into notifications. `openX11Workspace` connects, builds the object and calls `start`, which
 * fills the cache before it returns. Later snapshots come from the watcher's runner as main-queue
 * tasks and pass through `takeIn`, which updates the table and the front application. `activate`
 * and the count of lifecycle observers go the other way, to the watcher. Tasks and subscriptions
 * hold the workspace weakly, so neither keeps it alive.
 */
#include "CorvaleCore/platform/x11/X11Workspace.h"

#include "CorvaleCore/runtime/WeakCallback.h"

#include <algorithm>

namespace corvale {
namespace x11 {

X11Workspace::X11Workspace(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

X11Workspace::~X11Workspace() = default;

void X11Workspace::start(std::unique_ptr<X11Connection> connection, std::shared_ptr<DesktopEntryCatalog> catalog,
                         std::shared_ptr<const ProcessTable> processes, const TaskRunnerFactory& runners) {
    // Too early in the constructor: `weak_from_this` is empty until a `shared_ptr` owns the
    // object, and the table would get an expired pointer.
    table_ = std::make_unique<X11ApplicationTable>(weak_from_this());
    // The handlers run on the watcher's runner, which stops before the workspace goes; what they post
    // does nothing once it has gone.
    X11WorkspaceWatcher::Handlers handlers{
        .changed =
            [&mainQueue = mainQueue_, weak = weak_from_this()](WorkspaceSnapshot snapshot) {
                mainQueue.post(weakCallback(weak, [snapshot = std::move(snapshot)](X11Workspace& workspace) {
                    workspace.takeIn(snapshot, true);
                }));
            },
        .woke =
            [&mainQueue = mainQueue_, weak = weak_from_this()] {
                mainQueue.post(weakCallback(weak, [](X11Workspace& workspace) { workspace.wake_.notify(); }));
            },
    };
    X11WorkspaceWatcher::Started started = X11WorkspaceWatcher::start(
        std::move(connection), std::move(catalog), std::move(processes), runners, std::move(handlers));
    // What runs already has not just launched.
    takeIn(started.snapshot, false);
    // With `announce` false, `takeIn` needs no watcher. Snapshots posted meanwhile wait in the
    // main queue and so are taken in after the first one.
    watcher_ = std::move(started.watcher);
}

std::shared_ptr<RunningApplication> X11Workspace::frontmostApplication() { return front_; }

std::vector<std::shared_ptr<RunningApplication>> X11Workspace::runningApplications() { return table_->running(); }

std::vector<std::shared_ptr<RunningApplication>> X11Workspace::runningApplications(std::string_view bundleIdentifier) {
    std::vector<std::shared_ptr<RunningApplication>> result = runningApplications();
    // An application without an identifier compares unequal to every string, even an empty one, so
    // it is left out.
    std::erase_if(result, [&](const auto& application) { return application->bundleIdentifier() != bundleIdentifier; });
    return result;
}

Subscription X11Workspace::observeActivation(ApplicationObserver observer) {
    // While nobody observes, `takeIn` leaves `notifiedFront_` alone, so the first observer sets
    // the baseline anew. If A was announced last and B is in front now, B is recorded here and not
    // reported as a change at the next snapshot.
    if (activation_.empty()) notifiedFront_ = front_ ? std::optional(front_->key()) : std::nullopt;
    return activation_.add(std::move(observer));
}

Subscription X11Workspace::observeLaunch(ApplicationObserver observer) {
    return countedLifecycle(launch_.add(std::move(observer)));
}

Subscription X11Workspace::observeTermination(ApplicationObserver observer) {
    return countedLifecycle(termination_.add(std::move(observer)));
}

Subscription X11Workspace::observeWake(std::function<void()> observer) { return wake_.add(std::move(observer)); }

bool X11Workspace::isFront(const ApplicationKey& key) const { return front_ && front_->key() == key; }

bool X11Workspace::activate(const X11RunningApplication& application) {
    if (application.isTerminated()) return false;
    const auto running = table_->running(application.key());
    if (!running || running->windows().empty()) return false;  // nothing to bring forward
    watcher_->activate(running->windows().back());
    return true;
}

void X11Workspace::takeIn(const WorkspaceSnapshot& snapshot, bool announce) {
    const X11ApplicationTable::Changes changes = table_->replace(snapshot.applications, snapshot.processes);
    front_ = nullptr;
    if (const std::optional<ScannedWindow>& front = snapshot.front) {
        front_ = table_->running(front->key);
        // The table may not list the application in front, as when its window is missing from the
        // client list. It still gets a handle, so `front_` can be an application that
        // `runningApplications` leaves out.
        if (!front_) front_ = table_->handle(front->key, front->identity, trackerOf(snapshot.processes, front->key));
    }
    if (!announce) return;
    // The caller holds the workspace while the observers run, whatever they do with their handles.
    for (const auto& application : changes.launched)
        launch_.notify(application);
    for (const auto& application : changes.terminated)
        termination_.notify(application);
    if (activation_.empty()) return;
    const std::optional<ApplicationKey> key = front_ ? std::optional(front_->key()) : std::nullopt;
    if (key == notifiedFront_) return;
    // Stored even when nothing is in front: A, then nothing, then A again announces A twice, while
    // the step to nothing is silent.
    notifiedFront_ = key;
    if (front_) activation_.notify(front_);
}

Subscription X11Workspace::countedLifecycle(Subscription subscription) {
    // Launch and termination observers share one count. Only its step from 0 to 1 asks for close
    // looks, and only the step from 1 to 0 below ends them.
    if (lifecycleObservers_++ == 0) watcher_->setWatchesProcessesClosely(true);
    return Subscription(
        [inner = std::make_shared<Subscription>(std::move(subscription)), workspace = weak_from_this()] {
            // The observer is removed even when the workspace has gone; only the count needs a
            // live one.
            inner->reset();
            const auto current = workspace.lock();
            if (current && --current->lifecycleObservers_ == 0) current->watcher_->setWatchesProcessesClosely(false);
        });
}

}  // namespace x11

Result<std::shared_ptr<x11::X11Workspace>> openX11Workspace(MainQueue& mainQueue,
                                                            std::shared_ptr<DesktopEntryCatalog> catalog,
                                                            std::shared_ptr<const ProcessTable> processes,
                                                            const TaskRunnerFactory& runners) {
    Result<std::unique_ptr<x11::X11Connection>> connection = x11::X11Connection::open();
    if (!connection) return fail(connection.error());
    if (!catalog) catalog = std::make_shared<DesktopEntryCatalog>();
    if (!processes) processes = std::make_shared<ProcessTable>();
    // `make_shared` cannot reach the private constructor. The pointer must own the workspace
    // before `start`, which calls `weak_from_this`.
    std::shared_ptr<x11::X11Workspace> workspace(new x11::X11Workspace(mainQueue));
    workspace->start(*std::move(connection), std::move(catalog), std::move(processes), runners);
    return workspace;
}

}  // namespace corvale
