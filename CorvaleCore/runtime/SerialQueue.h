#pragma once

#include "CorvaleCore/runtime/TaskRunner.h"

#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace corvale {

/// A serial work queue with a thread of its own: tasks run one at a time, in the order they were
/// submitted, delayed tasks once their delay has passed, waiting tasks once their descriptor is
/// ready. Labelled with the application identifier followed by a suffix (".history",
/// ".staging", ".capture-process", ".previews", ".login"). Submitting is thread-safe. Destroying
/// the queue runs the tasks already due, drops delayed and waiting tasks that are not, and waits for
/// the thread, unless the queue is destroyed by one of its own tasks, in which case the thread
/// finishes the due tasks on its own. Its clock is the steady clock.
class SerialQueue final : public TaskRunner {
public:
    explicit SerialQueue(std::string_view labelSuffix);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    [[nodiscard]] const std::string& label() const override;
    void async(Task task) override;
    void asyncAfter(Duration delay, Task task) override;
    [[nodiscard]] Subscription asyncWhenReadable(int descriptor, Task task) override;
    [[nodiscard]] Subscription asyncWhenWritable(int descriptor, Task task) override;
    [[nodiscard]] bool isCurrent() const override;
    [[nodiscard]] Duration now() const override;

    /// Runs `task` on the queue and waits until it has run. Must not be called from the queue itself.
    void sync(Task task);

private:
    struct State;
    [[nodiscard]] Subscription waitFor(int descriptor, short events, Task task);
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace corvale
