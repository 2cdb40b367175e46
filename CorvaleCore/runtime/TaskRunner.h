#pragma once

#include "CorvaleCore/runtime/MainQueue.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace corvale {

/// A serial queue as the code that runs on it sees it: tasks run one at a time, in the order they
/// were submitted; delayed tasks once their delay has passed on the runner's clock; waiting tasks
/// once their descriptor is ready. The application backs it with `SerialQueue` (a thread of its
/// own, the steady clock); tests back it with the manual runners of `ManualMainQueue`, which run on
/// the test's thread and on its virtual clock, so that logic with time-outs and deadlines is tested
/// without sleeping. Write queue logic against this interface and read time only from `now`.
///
/// Submitting is thread-safe. Destroying a runner runs the tasks already due, drops delayed and
/// waiting tasks that are not, and returns once none of its tasks runs any more (unless one of its
/// own tasks destroys it).
class TaskRunner {
public:
    virtual ~TaskRunner() = default;

    /// The application identifier followed by the suffix the runner was made with (".history").
    [[nodiscard]] virtual const std::string& label() const = 0;

    /// Runs `task` after every task submitted before it.
    virtual void async(Task task) = 0;

    /// Runs `task` once `delay` has passed on the runner's clock.
    virtual void asyncAfter(Duration delay, Task task) = 0;

    /// Runs `task` once `descriptor` is readable, has reached its end or failed, so that the runner
    /// does the I/O without blocking on it. The task runs at most once; wait again for more. Ending the
    /// subscription before the task ran drops it; end it before closing the descriptor, so the runner
    /// never watches a number that was reused.
    [[nodiscard]] virtual Subscription asyncWhenReadable(int descriptor, Task task) = 0;

    /// Runs `task` once `descriptor` can take more bytes without blocking, or failed; the same rules
    /// as for `asyncWhenReadable` apply. For writing to a reader that may be slow.
    [[nodiscard]] virtual Subscription asyncWhenWritable(int descriptor, Task task) = 0;

    /// True when called from one of this runner's tasks.
    [[nodiscard]] virtual bool isCurrent() const = 0;

    /// The runner's clock: the time since an origin of its own. Deadlines of work on the runner are
    /// measured on it, never on the system's clocks.
    [[nodiscard]] virtual Duration now() const = 0;
};

/// Makes the runner an object works on, from the suffix of its label (".history"): real queues in
/// the application (`serialQueues`), manual ones in tests (`ManualMainQueue::taskRunners`).
using TaskRunnerFactory = std::function<std::unique_ptr<TaskRunner>(std::string_view labelSuffix)>;

/// Each runner a `SerialQueue`: a thread of its own on the steady clock.
[[nodiscard]] TaskRunnerFactory serialQueues();

}  // namespace corvale
