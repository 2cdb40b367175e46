#pragma once

#include "CorvaleCore/platform/x11/X11Connection.h"

#include <functional>
#include <memory>
#include <string_view>
#include <thread>

namespace corvale::x11 {

/// Watches the owner changes of one X11 selection on a thread and a connection of its own, and
/// calls `onChange` on that thread after each burst of them: every change already received when
/// the thread wakes makes one call, and changes that arrive during a call make the next one. While
/// nothing changes the thread sleeps in `poll` and asks the display nothing.
///
/// Made, stopped and destroyed on any thread. Destroying it stops the thread and waits for it,
/// which takes no longer than a call of `onChange` under way; destroyed on its own thread (from
/// `onChange`), it cannot wait for itself, and the thread ends by itself right after that call.
class X11SelectionWatcher {
public:
    /// Starts watching `selection` ("CLIPBOARD" or "PRIMARY"); the changes the server makes after
    /// `start` returns are reported. Fails (domain `ErrorDomain::x11`) without a reachable display
    /// or without XFixes.
    [[nodiscard]] static Result<std::unique_ptr<X11SelectionWatcher>> start(std::string_view selection,
                                                                            std::function<void()> onChange);
    ~X11SelectionWatcher();
    X11SelectionWatcher(const X11SelectionWatcher&) = delete;
    X11SelectionWatcher& operator=(const X11SelectionWatcher&) = delete;

    /// Asks the thread to end, after the call of `onChange` under way if there is one, without
    /// waiting for it.
    void stop();

    /// True when called on the watcher's own thread.
    [[nodiscard]] bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    struct State;
    explicit X11SelectionWatcher(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace corvale::x11
