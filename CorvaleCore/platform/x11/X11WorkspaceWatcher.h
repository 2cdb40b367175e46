#pragma once

#include "CorvaleCore/platform/ProcessTable.h"
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/platform/x11/X11WindowTree.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/Result.h"

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace corvale::x11 {

/// Counters that tell the main thread whether what it learned from the display and /proc is still
/// current. The watcher advances them on its own thread as soon as it reads an event that may make
/// a cached answer wrong, before it tells anyone, so that a query made after that moment recomputes.
/// Shared between threads.
struct WorkspaceGenerations {
    /// Advances when the application in front may have changed.
    std::atomic<std::uint64_t> front = 0;
    /// Advances when the running applications may have changed.
    std::atomic<std::uint64_t> applications = 0;
    /// False once the watcher has stopped for good (its connection broke): nothing cached can be
    /// trusted any more.
    std::atomic<bool> watching = true;
};

/// What one event means for the workspace.
struct WorkspaceEventEffect {
    bool frontMayHaveChanged = false;
    bool applicationsMayHaveChanged = false;
    /// A new top-level window, whose focus changes must be watched (nothing else reports them).
    xcb_window_t newTopLevel = XCB_WINDOW_NONE;

    bool operator==(const WorkspaceEventEffect&) const = default;
};

/// Classifies an event of the watcher's connection. `frontWindow` is the client window in front,
/// whose identity properties are watched.
[[nodiscard]] WorkspaceEventEffect workspaceEventEffect(const xcb_generic_event_t& event, xcb_window_t root,
                                                        const WorkspaceAtoms& atoms, xcb_window_t frontWindow);

/// The thread that watches the display and the process table for the workspace, on an X connection
/// of its own. It selects the root window's property, structure and focus events and the focus of
/// every top-level window; it watches the identity properties of the client window in front that
/// the main thread names; it looks at the process table's stamp (one `stat` and one small read in
/// /proc) every 0.5 s while someone wants to learn of processes soon, else every 2 s; and it notices
/// when the machine wakes from sleep. For each change it first advances `generations`, then calls
/// the matching handler, on its own thread; the handlers post to the main queue. Its connection is
/// used by its thread alone (and by `start` before the thread runs). Destroying the watcher stops
/// the thread and waits for it.
class X11WorkspaceWatcher {
public:
    struct Handlers {
        std::function<void()> frontMayHaveChanged;
        std::function<void()> applicationsMayHaveChanged;
        std::function<void()> woke;
    };

    /// Connects to the display, selects the events (so that every change after the call returns is
    /// seen) and starts the thread.
    [[nodiscard]] static Result<std::unique_ptr<X11WorkspaceWatcher>> start(
        std::shared_ptr<WorkspaceGenerations> generations, std::shared_ptr<const ProcessTable> processes,
        Handlers handlers);

    ~X11WorkspaceWatcher();
    X11WorkspaceWatcher(const X11WorkspaceWatcher&) = delete;
    X11WorkspaceWatcher& operator=(const X11WorkspaceWatcher&) = delete;

    /// Whether process starts and ends should be noticed within 0.5 s rather than 2 s. Any thread.
    void setWatchesProcessesClosely(bool closely);

    /// Watches the identity properties of `window`, the client window in front (`XCB_WINDOW_NONE`
    /// for none), instead of the previous one. The watcher thread makes the change and waits for
    /// the server to confirm it; this call returns once it has (at once when the window is the one
    /// already watched, or when the watcher has stopped). Read the window's properties after it:
    /// every change of them from then on advances the front generation. Any thread but the
    /// watcher's.
    void watchFrontWindow(xcb_window_t window);

private:
    X11WorkspaceWatcher(std::unique_ptr<X11Connection> connection, FileDescriptor wakeUp,
                        std::shared_ptr<WorkspaceGenerations> generations,
                        std::shared_ptr<const ProcessTable> processes, Handlers handlers);

    void selectEvents();
    void selectWindowEvents(xcb_window_t window, std::uint32_t mask);
    void nudge();
    void run();
    void followFrontWindow();
    void stopWatching();
    void readEvents(bool& front, bool& applications);
    void markFrontChanged(bool& front);
    void markApplicationsChanged(bool& applications);

    const std::unique_ptr<X11Connection> connection_;
    const FileDescriptor wakeUp_;
    const std::shared_ptr<WorkspaceGenerations> generations_;
    const std::shared_ptr<const ProcessTable> processes_;
    const Handlers handlers_;
    const WorkspaceAtoms atoms_;

    std::mutex frontWindowMutex_;
    std::condition_variable frontWindowWatched_;
    xcb_window_t wantedFrontWindow_ = XCB_WINDOW_NONE;   // guarded by frontWindowMutex_
    xcb_window_t watchedFrontWindow_ = XCB_WINDOW_NONE;  // guarded by frontWindowMutex_
    bool running_ = true;                                // guarded by frontWindowMutex_
    xcb_window_t frontWindow_ = XCB_WINDOW_NONE;         // watcher thread: the window whose properties are watched
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> closely_ = false;
    std::thread thread_;
};

}  // namespace corvale::x11
