#include "CorvaleCore/runtime/SerialQueue.h"

#include "CorvaleCore/runtime/ApplicationIdentity.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <utility>

namespace corvale {

namespace {
using Clock = std::chrono::steady_clock;

// Linux limits thread names to 15 characters; "corvale.history" fits, the full label does not.
std::string threadName(std::string_view labelSuffix) { return ("corvale" + std::string(labelSuffix)).substr(0, 15); }
}  // namespace

struct SerialQueue::State {
    explicit State(std::string label) : label(std::move(label)) {}

    const std::string label;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::pair<Clock::time_point, std::uint64_t>, Task> tasks;  // due time, then order
    std::uint64_t nextSequence = 0;
    bool stopping = false;

    void submit(Clock::duration delay, Task task) {
        {
            // The time is read under the lock so that immediate tasks keep their submission order.
            std::lock_guard lock(mutex);
            tasks.emplace(std::pair{Clock::now() + delay, nextSequence++}, std::move(task));
        }
        changed.notify_one();
    }

    void run() {
        std::unique_lock lock(mutex);
        while (true) {
            if (tasks.empty()) {
                if (stopping) return;
                changed.wait(lock);
                continue;
            }
            const auto dueTime = tasks.begin()->first.first;
            if (dueTime > Clock::now()) {
                if (stopping) return;  // only delayed tasks are left, and they are dropped
                changed.wait_until(lock, dueTime);
                continue;
            }
            Task task = std::move(tasks.extract(tasks.begin()).mapped());
            lock.unlock();
            task();
            task = nullptr;  // release what the task captured before taking the lock again
            lock.lock();
        }
    }
};

SerialQueue::SerialQueue(std::string_view labelSuffix)
    : state_(std::make_shared<State>(std::string(applicationIdentifier) + std::string(labelSuffix))),
      // The thread shares the state, so it can finish on its own when a task destroys the queue.
      thread_([state = state_, name = threadName(labelSuffix)] {
          pthread_setname_np(pthread_self(), name.c_str());
          state->run();
      }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_one();
    if (isCurrent()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

const std::string& SerialQueue::label() const { return state_->label; }

void SerialQueue::async(Task task) { state_->submit(Clock::duration::zero(), std::move(task)); }

void SerialQueue::asyncAfter(Duration delay, Task task) {
    state_->submit(std::chrono::duration_cast<Clock::duration>(std::max(delay, Duration(0))), std::move(task));
}

void SerialQueue::sync(Task task) {
    if (isCurrent()) std::abort();  // waiting for itself would never end
    std::promise<void> done;
    async([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

}  // namespace corvale
