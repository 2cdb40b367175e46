#include "CorvaleCore/platform/x11/X11WorkspaceWatcher.h"

#include "CorvaleCore/runtime/AppLogger.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <utility>

namespace corvale::x11 {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often the process table is looked at while someone wants to learn of processes soon, and
// otherwise; the longer period is also how often a wake from sleep is looked for.
constexpr Clock::duration closeProcessInterval = 500ms;
constexpr Clock::duration looseProcessInterval = 2s;
// A jump of the suspended time by more than this means the machine slept.
constexpr double sleepThresholdSeconds = 1.0;

constexpr std::uint32_t topLevelEventMask = XCB_EVENT_MASK_FOCUS_CHANGE;
constexpr std::uint32_t frontWindowEventMask = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;

// The time the machine spent suspended since boot: the boot clock counts it, the monotonic one not.
double suspendedSeconds() {
    timespec boot{};
    timespec monotonic{};
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
    return static_cast<double>(boot.tv_sec - monotonic.tv_sec) +
           static_cast<double>(boot.tv_nsec - monotonic.tv_nsec) / 1e9;
}

bool isIdentityProperty(xcb_atom_t atom, const WorkspaceAtoms& atoms) {
    return atom == atoms.gtkApplicationId || atom == atoms.kdeDesktopFile || atom == XCB_ATOM_WM_CLASS ||
           atom == atoms.wmPid || atom == XCB_ATOM_WM_CLIENT_MACHINE || atom == atoms.wmState;
}

}  // namespace

WorkspaceEventEffect workspaceEventEffect(const xcb_generic_event_t& event, xcb_window_t root,
                                          const WorkspaceAtoms& atoms, xcb_window_t frontWindow) {
    switch (event.response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (property.window == root) {
                return {.frontMayHaveChanged = property.atom == atoms.activeWindow,
                        .applicationsMayHaveChanged = property.atom == atoms.clientList};
            }
            const bool identity = frontWindow != XCB_WINDOW_NONE && property.window == frontWindow &&
                                  isIdentityProperty(property.atom, atoms);
            return {.frontMayHaveChanged = identity, .applicationsMayHaveChanged = identity};
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
            return {.frontMayHaveChanged = true};
        case XCB_CREATE_NOTIFY: {
            const auto& created = reinterpret_cast<const xcb_create_notify_event_t&>(event);
            if (created.parent == root) return {.newTopLevel = created.window};
            return {};
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY:
            return {.frontMayHaveChanged = true, .applicationsMayHaveChanged = true};
        default:
            return {};
    }
}

Result<std::unique_ptr<X11WorkspaceWatcher>> X11WorkspaceWatcher::start(
    std::shared_ptr<WorkspaceGenerations> generations, std::shared_ptr<const ProcessTable> processes,
    Handlers handlers) {
    Result<std::unique_ptr<X11Connection>> connection = X11Connection::open();
    if (!connection) return fail(connection.error());
    FileDescriptor wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeUp) return fail(posixError(errno, "eventfd"));
    std::unique_ptr<X11WorkspaceWatcher> watcher(new X11WorkspaceWatcher(
        *std::move(connection), std::move(wakeUp), std::move(generations), std::move(processes), std::move(handlers)));
    watcher->selectEvents();
    watcher->thread_ = std::thread([watcher = watcher.get()] { watcher->run(); });
    return watcher;
}

X11WorkspaceWatcher::X11WorkspaceWatcher(std::unique_ptr<X11Connection> connection, FileDescriptor wakeUp,
                                         std::shared_ptr<WorkspaceGenerations> generations,
                                         std::shared_ptr<const ProcessTable> processes, Handlers handlers)
    : connection_(std::move(connection)),
      wakeUp_(std::move(wakeUp)),
      generations_(std::move(generations)),
      processes_(std::move(processes)),
      handlers_(std::move(handlers)),
      atoms_(WorkspaceAtoms::intern(*connection_)) {}

X11WorkspaceWatcher::~X11WorkspaceWatcher() {
    stopping_ = true;
    nudge();
    if (thread_.joinable()) thread_.join();
}

void X11WorkspaceWatcher::setWatchesProcessesClosely(bool closely) {
    if (closely_.exchange(closely) != closely) nudge();
}

void X11WorkspaceWatcher::watchFrontWindow(xcb_window_t window) {
    std::unique_lock lock(frontWindowMutex_);
    if (watchedFrontWindow_ == window && wantedFrontWindow_ == window) return;
    wantedFrontWindow_ = window;
    nudge();
    frontWindowWatched_.wait(lock, [&] { return watchedFrontWindow_ == window || !running_; });
}

void X11WorkspaceWatcher::nudge() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeUp_.get(), &one, sizeof one);
}

void X11WorkspaceWatcher::selectEvents() {
    xcb_connection_t* connection = connection_->get();
    const std::uint32_t rootMask =
        XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(connection, connection_->root(), XCB_CW_EVENT_MASK, &rootMask);
    // Answered after the root's selection is in place, so no top level created later is missed.
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, connection_->root()), nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index)
            selectWindowEvents(children[index], topLevelEventMask);
    }
    connection_->roundTrip();
}

// Focus moving between two top-level windows reaches neither the root nor any common ancestor, so
// without a window manager's _NET_ACTIVE_WINDOW each top level is watched itself.
void X11WorkspaceWatcher::selectWindowEvents(xcb_window_t window, std::uint32_t mask) {
    if (window == frontWindow_) mask |= frontWindowEventMask;
    xcb_change_window_attributes(connection_->get(), window, XCB_CW_EVENT_MASK, &mask);
}

void X11WorkspaceWatcher::followFrontWindow() {
    xcb_window_t wanted = XCB_WINDOW_NONE;
    {
        std::lock_guard lock(frontWindowMutex_);
        wanted = wantedFrontWindow_;
    }
    if (wanted != frontWindow_) {
        // Focus changes stay watched on every window; property changes only on the one in front.
        const xcb_window_t previous = std::exchange(frontWindow_, wanted);
        if (previous != XCB_WINDOW_NONE) selectWindowEvents(previous, topLevelEventMask);
        if (wanted != XCB_WINDOW_NONE) selectWindowEvents(wanted, frontWindowEventMask);
        // Once the server answers, it has applied the selection.
        connection_->roundTrip();
    }
    {
        std::lock_guard lock(frontWindowMutex_);
        watchedFrontWindow_ = wanted;
    }
    frontWindowWatched_.notify_all();
}

void X11WorkspaceWatcher::stopWatching() {
    {
        std::lock_guard lock(frontWindowMutex_);
        running_ = false;
    }
    frontWindowWatched_.notify_all();
}

void X11WorkspaceWatcher::markFrontChanged(bool& front) {
    generations_->front.fetch_add(1);
    front = true;
}

void X11WorkspaceWatcher::markApplicationsChanged(bool& applications) {
    generations_->applications.fetch_add(1);
    applications = true;
}

void X11WorkspaceWatcher::readEvents(bool& front, bool& applications) {
    while (XcbReply<xcb_generic_event_t> event = connection_->pollEvent()) {
        const WorkspaceEventEffect effect = workspaceEventEffect(*event, connection_->root(), atoms_, frontWindow_);
        // Marked at once, event by event: a query that recomputed after an earlier event of this
        // batch must not keep what a later one changed.
        if (effect.frontMayHaveChanged) markFrontChanged(front);
        if (effect.applicationsMayHaveChanged) markApplicationsChanged(applications);
        if (effect.newTopLevel != XCB_WINDOW_NONE) selectWindowEvents(effect.newTopLevel, topLevelEventMask);
    }
    xcb_flush(connection_->get());
}

void X11WorkspaceWatcher::run() {
    struct StopsWatching {
        X11WorkspaceWatcher& watcher;
        ~StopsWatching() { watcher.stopWatching(); }
    } stopsWatching{*this};
    ProcessTableStamp processStamp = processes_->stamp();
    Clock::time_point processesSeen = Clock::now();
    double suspended = suspendedSeconds();
    while (!stopping_) {
        const Clock::duration interval = closely_ ? closeProcessInterval : looseProcessInterval;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(Clock::duration::zero(), processesSeen + interval - Clock::now()));
        std::array<pollfd, 2> descriptors{
            {{xcb_get_file_descriptor(connection_->get()), POLLIN, 0}, {wakeUp_.get(), POLLIN, 0}}};
        ::poll(descriptors.data(), descriptors.size(), static_cast<int>(wait.count()) + 1);
        if (stopping_) return;
        if (descriptors[1].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto drained = ::read(wakeUp_.get(), &count, sizeof count);
        }
        bool front = false;
        bool applications = false;
        followFrontWindow();
        readEvents(front, applications);
        if (connection_->hasError()) {
            generations_->watching = false;
            markFrontChanged(front);
            markApplicationsChanged(applications);
            AppLogger::core().error("The workspace lost its connection to the X display");
        } else if (Clock::now() - processesSeen >= interval) {
            processesSeen = Clock::now();
            if (const ProcessTableStamp current = processes_->stamp(); current != processStamp) {
                processStamp = current;
                markApplicationsChanged(applications);
            }
        }
        const double nowSuspended = suspendedSeconds();
        if (nowSuspended - suspended > sleepThresholdSeconds) handlers_.woke();
        suspended = nowSuspended;
        if (applications) handlers_.applicationsMayHaveChanged();
        if (front) handlers_.frontMayHaveChanged();
        if (!generations_->watching) return;
    }
}

}  // namespace corvale::x11
