#pragma once

#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Uuid.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace corvale {

/// Keeps the one restore request that is still what the user wants. A restore loads its entry on
/// the history worker before writing or pasting it; when the entry arrives, the gate tells whether
/// the request is still current and whether the clipboard and the front application are as they
/// were. A request ends with `cancel`, a newer `begin`, a click after its start, or the activation of
/// an application other than its paste target; it stops being current once its time-out has passed.
///
/// Belongs to the main thread; its owner (the restore controller) serialises every call.
class RestoreRequestGate {
public:
    /// The current time in seconds.
    using Clock = std::function<double()>;

    /// The time base of `systemUptime`: seconds on the monotonic clock, which does not jump with the
    /// wall clock. Click timestamps passed to `didReceiveClick` must use the same base.
    [[nodiscard]] static double systemUptime();

    /// A gate whose requests live `timeout`, timed by `clock`.
    explicit RestoreRequestGate(Duration timeout, Clock clock = systemUptime);

    /// Starts a request, replacing any earlier one: the clipboard's change count now, the process of
    /// the application to paste into (nothing when the request does not paste or has no target),
    /// and the process of the application in front now. Returns the request's token.
    Uuid begin(std::int64_t clipboardVersion, std::optional<pid_t> target, std::optional<pid_t> initialFocus);

    /// Ends the current request.
    void cancel();

    /// A mouse-down anywhere at `timestamp` (the clock's time base): ends a request that started
    /// before it.
    void didReceiveClick(double timestamp);

    /// The application of process `processIdentifier` came to the front: ends a request that pastes
    /// into another application.
    void didActivate(pid_t processIdentifier);

    /// Whether `token` is the current request and its time-out has not passed (a request exactly
    /// `timeout` old still is).
    [[nodiscard]] bool isCurrent(const Uuid& token) const;

    /// Whether the request `token` may go ahead now: it is current, the clipboard still has the
    /// change count it began with, and the application in front (`frontmost`) is its paste target,
    /// or, when that is not in front, is the one that was in front when it began (no application
    /// both times counts as the same). A request without a target only needs to be current with the
    /// same change count.
    [[nodiscard]] bool accepts(const Uuid& token, std::int64_t clipboardVersion, std::optional<pid_t> frontmost) const;

private:
    const Duration timeout_;
    const Clock clock_;
    std::optional<Uuid> token_;
    double started_ = 0;
    std::int64_t version_ = 0;
    std::optional<pid_t> target_;
    std::optional<pid_t> initialFocus_;
};

}  // namespace corvale
