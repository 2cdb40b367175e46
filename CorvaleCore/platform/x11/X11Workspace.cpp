#include "CorvaleCore/platform/x11/X11Workspace.h"

#include "CorvaleCore/platform/x11/X11WindowActivation.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <unistd.h>

#include <algorithm>
#include <array>

namespace corvale {
namespace x11 {
namespace {

std::string hostName() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

}  // namespace

X11Workspace::X11Workspace(MainQueue& mainQueue, std::shared_ptr<DesktopEntryCatalog> catalog,
                           std::shared_ptr<const ProcessTable> processes, std::unique_ptr<X11Connection> query)
    : mainQueue_(mainQueue),
      catalog_(std::move(catalog)),
      processes_(std::move(processes)),
      query_(std::move(query)),
      generations_(std::make_shared<WorkspaceGenerations>()),
      tree_(*query_, WorkspaceAtoms::intern(*query_), hostName()),
      scanner_(processes_) {}

X11Workspace::~X11Workspace() = default;

Result<void> X11Workspace::start() {
    table_ = std::make_unique<X11ApplicationTable>(weak_from_this(), processes_);
    // The watcher's handlers run on its thread while this object lives (it stops the watcher first).
    Result<std::unique_ptr<X11WorkspaceWatcher>> watcher = X11WorkspaceWatcher::start(
        generations_, processes_,
        {.frontMayHaveChanged = [this] { postFrontCheck(); },
         .applicationsMayHaveChanged = [this] { postApplicationsCheck(); },
         .woke =
             [this, weak = weak_from_this()] {
                 mainQueue_.post(weakCallback(weak, [](X11Workspace& workspace) { workspace.wake_.notify(); }));
             }});
    if (!watcher) return fail(watcher.error());
    watcher_ = *std::move(watcher);
    // New desktop entries may give applications another identity, or one at all. Ending the
    // subscription waits for a call in progress, so `this` stays valid in it.
    catalogChanges_ = catalog_->observeIndexChanges([this] {
        generations_->front.fetch_add(1);
        generations_->applications.fetch_add(1);
        postFrontCheck();
        postApplicationsCheck();
    });
    // What runs already has not just launched.
    refreshApplications(false);
    return {};
}

void X11Workspace::postFrontCheck() {
    if (frontCheckPending_.exchange(true)) return;
    mainQueue_.post(weakCallback(weak_from_this(), &X11Workspace::frontMayHaveChanged));
}

void X11Workspace::postApplicationsCheck() {
    if (applicationsCheckPending_.exchange(true)) return;
    mainQueue_.post(weakCallback(weak_from_this(), &X11Workspace::applicationsMayHaveChanged));
}

std::shared_ptr<RunningApplication> X11Workspace::frontmostApplication() { return currentFront(); }

std::vector<std::shared_ptr<RunningApplication>> X11Workspace::runningApplications() {
    if (!applicationsAreCurrent()) refreshApplications(true);
    return table_->running();
}

std::vector<std::shared_ptr<RunningApplication>> X11Workspace::runningApplications(std::string_view bundleIdentifier) {
    std::vector<std::shared_ptr<RunningApplication>> result = runningApplications();
    std::erase_if(result, [&](const auto& application) { return application->bundleIdentifier() != bundleIdentifier; });
    return result;
}

Subscription X11Workspace::observeActivation(ApplicationObserver observer) {
    if (activation_.empty()) {
        const auto front = currentFront();
        notifiedFront_ = front ? std::optional(front->key()) : std::nullopt;
    }
    return activation_.add(std::move(observer));
}

Subscription X11Workspace::observeLaunch(ApplicationObserver observer) {
    return countedLifecycle(launch_.add(std::move(observer)));
}

Subscription X11Workspace::observeTermination(ApplicationObserver observer) {
    return countedLifecycle(termination_.add(std::move(observer)));
}

Subscription X11Workspace::observeWake(std::function<void()> observer) { return wake_.add(std::move(observer)); }

bool X11Workspace::isFront(const ApplicationKey& key) {
    const auto front = currentFront();
    return front && front->key() == key;
}

bool X11Workspace::activate(const X11RunningApplication& application) {
    if (application.isTerminated()) return false;
    if (!applicationsAreCurrent()) refreshApplications(true);
    const auto running = table_->running(application.key());
    if (!running || running->windows().empty()) return false;  // nothing to bring forward
    return activateWindow(tree_, running->windows().back());
}

std::shared_ptr<X11RunningApplication> X11Workspace::currentFront() {
    // Read before computing: a change seen meanwhile leaves the result stale, and the next query
    // computes again.
    const std::uint64_t generation = generations_->front.load();
    if (!generations_->watching || frontGeneration_ != generation) {
        front_ = computeFront();
        frontGeneration_ = generation;
    }
    return front_;
}

std::shared_ptr<X11RunningApplication> X11Workspace::computeFront() {
    const std::optional<xcb_window_t> window = tree_.frontWindow();
    // Watched before its properties are read, so that no later change of them goes unseen.
    watcher_->watchFrontWindow(window.value_or(XCB_WINDOW_NONE));
    if (!window) return nullptr;
    const ScannedWindow described = describe(tree_.readFacts({*window}).front(), *catalog_->index());
    if (auto running = table_->running(described.key)) return running;
    return table_->handle(described.key, described.identity);
}

bool X11Workspace::applicationsAreCurrent() const {
    return generations_->watching && lifecycleObservers_ > 0 &&
           applicationsGeneration_ == generations_->applications.load();
}

ScannedWindow X11Workspace::describe(const WindowFacts& facts, const DesktopEntryIndex& index) const {
    const ProcessExecutables executables = facts.pid > 0 ? processes_->executables(facts.pid) : ProcessExecutables{};
    std::optional<std::string> identity = resolveApplicationIdentity(index, facts.hints, executables);
    if (facts.pid > 0) {
        return {facts.window, {facts.pid, processes_->startTime(facts.pid).value_or(0), {}}, std::move(identity)};
    }
    return {facts.window, {0, 0, identity.value_or("")}, std::move(identity)};
}

// Rescans windows and processes. Launches and terminations are posted to the observers, not called
// at once, so that no caller sees observers run inside its query.
void X11Workspace::refreshApplications(bool announce) {
    const std::uint64_t generation = generations_->applications.load();
    const std::shared_ptr<const DesktopEntryIndex> index = catalog_->index();
    std::vector<ScannedWindow> windows;
    for (const WindowFacts& facts : tree_.readFacts(tree_.clientWindows()))
        windows.push_back(describe(facts, *index));
    std::vector<ScannedProcess> processes;
    for (const ProcessIdentityScanner::Match& match : scanner_.scan(index)) {
        if (const std::optional<std::uint64_t> startTime = processes_->startTime(match.pid)) {
            processes.push_back({{match.pid, *startTime, {}}, match.identity});
        }
    }
    X11ApplicationTable::Changes changes = table_->replace(applicationsOfScan(windows, processes));
    applicationsGeneration_ = generation;
    if (!announce || (changes.launched.empty() && changes.terminated.empty())) return;
    mainQueue_.post(weakCallback(weak_from_this(), [changes = std::move(changes)](X11Workspace& workspace) {
        for (const auto& application : changes.launched)
            workspace.launch_.notify(application);
        for (const auto& application : changes.terminated)
            workspace.termination_.notify(application);
    }));
}

void X11Workspace::frontMayHaveChanged() {
    frontCheckPending_ = false;
    if (activation_.empty()) return;
    const auto front = currentFront();
    const std::optional<ApplicationKey> key = front ? std::optional(front->key()) : std::nullopt;
    if (key == notifiedFront_) return;
    notifiedFront_ = key;
    if (front) activation_.notify(front);
}

void X11Workspace::applicationsMayHaveChanged() {
    applicationsCheckPending_ = false;
    // Without observers of launches and terminations nobody waits for the news, and every query
    // rescans anyway.
    if (lifecycleObservers_ > 0 && !applicationsAreCurrent()) refreshApplications(true);
}

void X11Workspace::lifecycleObserverAdded() {
    if (lifecycleObservers_++ == 0) watcher_->setWatchesProcessesClosely(true);
}

void X11Workspace::lifecycleObserverEnded() {
    if (--lifecycleObservers_ == 0) watcher_->setWatchesProcessesClosely(false);
}

Subscription X11Workspace::countedLifecycle(Subscription subscription) {
    lifecycleObserverAdded();
    return Subscription(
        [inner = std::make_shared<Subscription>(std::move(subscription)), workspace = weak_from_this()] {
            inner->reset();
            if (const auto current = workspace.lock()) current->lifecycleObserverEnded();
        });
}

}  // namespace x11

Result<std::shared_ptr<x11::X11Workspace>> openX11Workspace(MainQueue& mainQueue,
                                                            std::shared_ptr<DesktopEntryCatalog> catalog,
                                                            std::shared_ptr<const ProcessTable> processes) {
    Result<std::unique_ptr<x11::X11Connection>> query = x11::X11Connection::open();
    if (!query) return fail(query.error());
    if (!catalog) catalog = std::make_shared<DesktopEntryCatalog>();
    if (!processes) processes = std::make_shared<ProcessTable>();
    std::shared_ptr<x11::X11Workspace> workspace(
        new x11::X11Workspace(mainQueue, std::move(catalog), std::move(processes), *std::move(query)));
    if (Result<void> started = workspace->start(); !started) return fail(started.error());
    return workspace;
}

}  // namespace corvale
