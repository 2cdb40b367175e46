#pragma once

#include "CorvaleCore/runtime/Subscription.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// A running application as the workspace sees it. The handle stays valid after the application
/// quits; it then reports `isTerminated`. Used on the main thread.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;

    /// The application's identity (its desktop-entry id, "org.keepassxc.KeePassXC"), or nothing when
    /// it cannot be told.
    [[nodiscard]] virtual std::optional<std::string> bundleIdentifier() const = 0;

    /// The process identifier; compare it with `getpid()` to leave out this application.
    [[nodiscard]] virtual pid_t processIdentifier() const = 0;

    /// Whether the process has ended; callers treat such an application as absent.
    [[nodiscard]] virtual bool isTerminated() const = 0;

    /// Whether it is the application in front.
    [[nodiscard]] virtual bool isActive() const = 0;

    /// Asks for the application to come to the front. True when the request was accepted; the
    /// activation itself completes later (an activation notification follows).
    virtual bool activate() = 0;
};

/// Which applications run, which one is in front, and their changes. Every call is made and every
/// notification is delivered on the main thread (`MainQueue`), after the change happened.
class Workspace {
public:
    using ApplicationObserver = std::function<void(const std::shared_ptr<RunningApplication>& application)>;

    virtual ~Workspace() = default;

    /// The application in front, or nothing.
    [[nodiscard]] virtual std::shared_ptr<RunningApplication> frontmostApplication() = 0;

    /// Whether the desktop tells which application is in front, whichever window that is. False on
    /// a Wayland desktop that lists its windows to no client: there rules about the application in
    /// front cannot apply.
    [[nodiscard]] virtual bool knowsFrontApplication() const { return true; }

    /// Every running application; some may report `isTerminated` already, and callers drop those.
    [[nodiscard]] virtual std::vector<std::shared_ptr<RunningApplication>> runningApplications() = 0;

    /// The running instances of `bundleIdentifier`.
    [[nodiscard]] virtual std::vector<std::shared_ptr<RunningApplication>> runningApplications(
        std::string_view bundleIdentifier) = 0;

    /// Calls `observer` with the application that came to the front, each time one does, and with
    /// null where the desktop says that none is in front any more (a Wayland desktop whose window
    /// in front closed), so that what depends on the front is looked at again.
    [[nodiscard]] virtual Subscription observeActivation(ApplicationObserver observer) = 0;

    /// Calls `observer` with each application that started.
    [[nodiscard]] virtual Subscription observeLaunch(ApplicationObserver observer) = 0;

    /// Calls `observer` with each application that quit.
    [[nodiscard]] virtual Subscription observeTermination(ApplicationObserver observer) = 0;

    /// Calls `observer` after the machine woke from sleep.
    [[nodiscard]] virtual Subscription observeWake(std::function<void()> observer) = 0;
};

}  // namespace corvale
