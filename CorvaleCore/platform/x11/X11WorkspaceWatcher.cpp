#include "CorvaleCore/platform/x11/X11WorkspaceWatcher.h"

#include "CorvaleCore/platform/x11/X11WindowActivation.h"
#include "CorvaleCore/runtime/AppLogger.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

namespace corvale::x11 {
namespace {

using namespace std::chrono_literals;

// How often the process table is looked at while someone wants to learn of processes soon, and
// otherwise; the longer period is also how often a wake from sleep is looked for.
constexpr Duration closeProcessInterval = 500ms;
constexpr Duration looseProcessInterval = 2s;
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

X11WorkspaceWatcher::Started X11WorkspaceWatcher::start(std::unique_ptr<X11Connection> connection,
                                                        std::shared_ptr<DesktopEntryCatalog> catalog,
                                                        std::shared_ptr<const ProcessTable> processes,
                                                        const TaskRunnerFactory& runners, Handlers handlers) {
    std::unique_ptr<X11WorkspaceWatcher> watcher(
        new X11WorkspaceWatcher(std::move(connection), std::move(catalog), std::move(processes), std::move(handlers)));
    watcher->selectEvents();
    watcher->refresh();
    WorkspaceSnapshot first = watcher->snapshot();
    watcher->begin(runners);
    return {std::move(watcher), std::move(first)};
}

X11WorkspaceWatcher::X11WorkspaceWatcher(std::unique_ptr<X11Connection> connection,
                                         std::shared_ptr<DesktopEntryCatalog> catalog,
                                         std::shared_ptr<const ProcessTable> processes, Handlers handlers)
    : connection_(std::move(connection)),
      catalog_(std::move(catalog)),
      processes_(std::move(processes)),
      handlers_(std::move(handlers)),
      atoms_(WorkspaceAtoms::intern(*connection_)),
      reader_(*connection_, atoms_, processes_),
      processStamp_(processes_->stamp()),
      suspendedSeconds_(suspendedSeconds()) {}

X11WorkspaceWatcher::~X11WorkspaceWatcher() {
    // A call in progress only hands work to the runner, which is still there.
    catalogChanges_.reset();
    // The runner's tasks that run from now on do nothing, and the one that runs now must not wait for
    // a display that does not answer: with the reading side shut, XCB's waits end at once with the
    // connection broken (and nothing is written any more). The runner goes first of the members.
    closing_ = true;
    ::shutdown(xcb_get_file_descriptor(connection_->get()), SHUT_RD);
}

void X11WorkspaceWatcher::setWatchesProcessesClosely(bool closely) {
    runner_->async([this, closely] {
        if (closely_ == closely || stopped()) return;
        closely_ = closely;
        scheduleProcessLook();
    });
}

void X11WorkspaceWatcher::activate(xcb_window_t window) {
    runner_->async([this, window] {
        if (stopped()) return;
        if (!activateWindow(reader_.tree(), window)) {
            AppLogger::core().info("The X display did not take the request to bring a window to the front");
        }
        update();
    });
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
}

// Focus moving between two top-level windows reaches neither the root nor any common ancestor, so
// without a window manager's _NET_ACTIVE_WINDOW each top level is watched itself.
void X11WorkspaceWatcher::selectWindowEvents(xcb_window_t window, std::uint32_t mask) {
    if (window == frontWindow_) mask |= frontWindowEventMask;
    xcb_change_window_attributes(connection_->get(), window, XCB_CW_EVENT_MASK, &mask);
}

void X11WorkspaceWatcher::followFrontWindow(xcb_window_t window) {
    if (window == frontWindow_) return;
    // Focus changes stay watched on every window; property changes only on the one in front.
    const xcb_window_t previous = std::exchange(frontWindow_, window);
    if (previous != XCB_WINDOW_NONE) selectWindowEvents(previous, topLevelEventMask);
    if (window != XCB_WINDOW_NONE) selectWindowEvents(window, frontWindowEventMask);
}

void X11WorkspaceWatcher::takeEvents() {
    while (XcbReply<xcb_generic_event_t> event = connection_->pollEvent()) {
        const WorkspaceEventEffect effect = workspaceEventEffect(*event, connection_->root(), atoms_, frontWindow_);
        frontStale_ = frontStale_ || effect.frontMayHaveChanged;
        applicationsStale_ = applicationsStale_ || effect.applicationsMayHaveChanged;
        if (effect.newTopLevel != XCB_WINDOW_NONE) selectWindowEvents(effect.newTopLevel, topLevelEventMask);
    }
}

// Marked current before reading, so that a change reported meanwhile has it read again.
void X11WorkspaceWatcher::refresh() {
    const std::shared_ptr<const DesktopEntryIndex> index = catalog_->index();
    if (frontStale_) {
        frontStale_ = false;
        const std::optional<xcb_window_t> window = reader_.tree().frontWindow();
        // Watched before its properties are read: the server reports every later change of them.
        followFrontWindow(window.value_or(XCB_WINDOW_NONE));
        std::optional<ScannedWindow> front = window ? std::optional(reader_.readWindow(*window, *index)) : std::nullopt;
        if (front != front_) {
            front_ = std::move(front);
            changed_ = true;
        }
    }
    if (applicationsStale_) {
        applicationsStale_ = false;
        std::vector<ScannedApplication> applications = reader_.readApplications(index);
        if (applications != applications_) {
            applications_ = std::move(applications);
            changed_ = true;
        }
    }
}

WorkspaceSnapshot X11WorkspaceWatcher::snapshot() {
    changed_ = false;
    return {front_, applications_, reader_.track(front_, applications_)};
}

void X11WorkspaceWatcher::begin(const TaskRunnerFactory& runners) {
    runner_ = runners(".workspace");
    // New desktop entries may give applications another identity, or one at all.
    catalogChanges_ = catalog_->observeIndexChanges([this] {
        runner_->async([this] {
            frontStale_ = true;
            applicationsStale_ = true;
            update();
        });
    });
    runner_->async([this] {
        if (stopped()) return;
        processesSeen_ = runner_->now();
        scheduleProcessLook();
        // Changes may have come while the first snapshot was taken.
        readEvents();
    });
}

bool X11WorkspaceWatcher::stopped() const { return lost_ || closing_; }

void X11WorkspaceWatcher::readEvents() {
    update();
    waitForEvents();
}

void X11WorkspaceWatcher::waitForEvents() {
    if (stopped()) return;
    wait_ = runner_->asyncWhenReadable(xcb_get_file_descriptor(connection_->get()), [this] { readEvents(); });
}

void X11WorkspaceWatcher::update() {
    if (stopped()) return;
    takeEvents();
    while (frontStale_ || applicationsStale_) {
        refresh();
        // XCB kept the events that came with the answers; the descriptor will not announce them.
        takeEvents();
    }
    xcb_flush(connection_->get());  // the event selections of new top levels
    if (connection_->hasError()) {
        lost_ = true;
        wait_.reset();
        if (!closing_)
            AppLogger::core().error("The workspace no longer follows the display: %s", connection_->lostError());
        return;
    }
    if (changed_) handlers_.changed(snapshot());
}

void X11WorkspaceWatcher::scheduleProcessLook() {
    const Duration interval = closely_ ? closeProcessInterval : looseProcessInterval;
    const Duration delay = std::max(Duration(0), processesSeen_ + interval - runner_->now());
    runner_->asyncAfter(delay, [this, look = ++processLook_] {
        if (look == processLook_) lookAtProcesses();
    });
}

void X11WorkspaceWatcher::lookAtProcesses() {
    if (stopped()) return;
    processesSeen_ = runner_->now();
    if (const ProcessTableStamp stamp = processes_->stamp(); stamp != processStamp_) {
        processStamp_ = stamp;
        applicationsStale_ = true;
        update();
    }
    const double suspended = suspendedSeconds();
    if (suspended - suspendedSeconds_ > sleepThresholdSeconds) handlers_.woke();
    suspendedSeconds_ = suspended;
    if (!stopped()) scheduleProcessLook();
}

}  // namespace corvale::x11
