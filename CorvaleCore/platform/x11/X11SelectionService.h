#pragma once

#include "CorvaleCore/platform/x11/X11SelectionOwner.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvale::x11 {

/// The side of one X11 selection that this process works in the background: a task runner of its
/// own (".clipboard") that keeps the selection's `X11SelectionOwner` and reads its connection
/// whenever it is readable, so that serving readers, taking the selection for a write and noticing
/// owner changes never hold up the caller's thread. The connection is made on the runner, at the
/// first task, and made again for the next write after it broke.
///
/// Each write is an offer that completes on the runner: with the owner change that took the
/// selection, or with an error when the display cannot be reached, the connection broke, the server
/// refused, or it did not answer within `serverTimeout` on the runner's clock. Owner changes of the
/// selection, this process's own included, call `onOwnerChange` on the runner, once per batch of
/// events that holds any.
///
/// Made and destroyed on any thread but the runner's. Destroying the service stops serving at once
/// (a flood of readers cannot hold it up), ends the runner and closes the connection; offers still
/// waiting are abandoned without completion.
class X11SelectionService {
public:
    using OwnerChangeHandler = std::function<void()>;

    /// How long an offer waits for the server's timestamp.
    static constexpr Duration serverTimeout{5.0};

    /// Starts the runner for `selection` ("CLIPBOARD" or "PRIMARY"), made by `runners`; connects on
    /// it. Returns at once.
    [[nodiscard]] static std::unique_ptr<X11SelectionService> start(std::string selection,
                                                                    const TaskRunnerFactory& runners,
                                                                    OwnerChangeHandler onOwnerChange);
    ~X11SelectionService();
    X11SelectionService(const X11SelectionService&) = delete;
    X11SelectionService& operator=(const X11SelectionService&) = delete;

    /// Takes the selection for `targets` in place of what this process offered before. Callable from
    /// any thread; `completion` is called on the runner.
    void offer(std::vector<ServedTarget> targets, X11SelectionOwner::OfferCompletion completion);

private:
    X11SelectionService(std::string selection, OwnerChangeHandler onOwnerChange);

    // The runner.
    /// The owner, connected now when it is not yet; nothing (the reason logged) without a display.
    [[nodiscard]] Result<X11SelectionOwner*> connectedOwner();
    void serve();
    void waitForEvents();

    const std::string selection_;
    const OwnerChangeHandler onOwnerChange_;
    std::atomic<bool> stopping_ = false;

    // The runner.
    std::unique_ptr<X11SelectionOwner> owner_;
    Subscription wait_;
    std::optional<X11SelectionOwner::Clock::time_point> scheduledDeadline_;

    // Declared last, so that it ends first, while what its tasks use is still there.
    std::unique_ptr<TaskRunner> runner_;
};

}  // namespace corvale::x11
