#pragma once

#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/platform/x11/X11KeyGrabListener.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <cstdint>
#include <map>
#include <memory>

namespace corvale::x11 {

/// The global shortcuts of an X display: grabs on the root window held by an `X11KeyGrabListener`,
/// which is made (and connects on its own runner) when the press handler is installed and destroyed
/// (ending every grab) when the handler is removed or the listener could not connect. The listener's
/// answers and presses travel from its runner to `mainQueue`, which must outlive this object. An
/// answer the listener still owes when it is destroyed is given at once (`notListening`, or
/// `displayUnavailable` after a failed connection); its later answer, and a press that arrives after
/// the handler was removed or replaced by a new listener, are dropped.
///
/// Main thread.
class X11GlobalShortcuts final : public GlobalShortcuts, public std::enable_shared_from_this<X11GlobalShortcuts> {
public:
    [[nodiscard]] static std::shared_ptr<X11GlobalShortcuts> make(MainQueue& mainQueue, TaskRunnerFactory runners);

    ~X11GlobalShortcuts() override;
    X11GlobalShortcuts(const X11GlobalShortcuts&) = delete;
    X11GlobalShortcuts& operator=(const X11GlobalShortcuts&) = delete;

    void installPressHandler(PressHandler handler, StatusCompletion completion) override;
    void removePressHandler() override;
    void grab(KeyCombination combination, ShortcutEventId event, GrabCompletion completion) override;
    void release(ShortcutGrabHandle handle, StatusCompletion completion) override;
    [[nodiscard]] std::vector<KeyCombination> reservedCombinations() const override;

private:
    X11GlobalShortcuts(MainQueue& mainQueue, TaskRunnerFactory runners)
        : mainQueue_(mainQueue), runners_(std::move(runners)) {}

    /// Keeps `completion` until the listener answers; returns what the listener calls on its runner.
    [[nodiscard]] X11KeyGrabListener::GrabAnswer owe(GrabCompletion completion);
    [[nodiscard]] X11KeyGrabListener::StatusAnswer oweStatus(StatusCompletion completion);
    void settle(std::uint64_t request, const ShortcutGrabAnswer& answer);
    void connected(std::uint64_t generation, std::int32_t status);
    /// Destroys the listener and gives every answer it still owes as `status`.
    void dropListener(std::int32_t status);
    void deliver(std::uint64_t generation, ShortcutEventId event);

    MainQueue& mainQueue_;
    const TaskRunnerFactory runners_;
    PressHandler handler_;
    /// Advances with every listener, so that presses of an earlier one are told apart.
    std::uint64_t generation_ = 0;
    std::unique_ptr<X11KeyGrabListener> listener_;
    /// The completions of the requests the listener has not answered, by request number.
    std::map<std::uint64_t, GrabCompletion> owed_;
    std::uint64_t nextRequest_ = 1;
};

}  // namespace corvale::x11
