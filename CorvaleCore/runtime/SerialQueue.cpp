#include "CorvaleCore/runtime/SerialQueue.h"

#include "CorvaleCore/runtime/ApplicationIdentity.h"
#include "CorvaleCore/runtime/FileDescriptor.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace corvale {

namespace {
using Clock = std::chrono::steady_clock;

// Linux limits thread names to 15 characters; "corvale.history" fits, the full label does not.
std::string threadName(std::string_view labelSuffix) { return ("corvale" + std::string(labelSuffix)).substr(0, 15); }
}  // namespace

struct SerialQueue::State {
    explicit State(std::string label) : label(std::move(label)), wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (!wakeUp) throw std::system_error(errno, std::generic_category(), "eventfd for " + this->label);
    }

    struct DescriptorWait {
        int descriptor;
        short events;  // POLLIN or POLLOUT
        Task task;
    };

    const std::string label;
    /// Written whenever the thread must look again: a task came, a wait began or ended, or stopping.
    const FileDescriptor wakeUp;
    std::mutex mutex;
    std::map<std::pair<Clock::time_point, std::uint64_t>, Task> tasks;  // due time, then order
    std::map<std::uint64_t, DescriptorWait> descriptorWaits;            // by order of submission
    std::uint64_t nextSequence = 0;
    bool stopping = false;

    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeUp.get(), &one, sizeof one);
    }

    void submit(Clock::duration delay, Task task) {
        {
            // The time is read under the lock so that immediate tasks keep their submission order.
            std::lock_guard lock(mutex);
            tasks.emplace(std::pair{Clock::now() + delay, nextSequence++}, std::move(task));
        }
        wake();
    }

    std::uint64_t addDescriptorWait(int descriptor, short events, Task task) {
        std::uint64_t sequence = 0;
        {
            std::lock_guard lock(mutex);
            sequence = nextSequence++;
            descriptorWaits.emplace(sequence, DescriptorWait{descriptor, events, std::move(task)});
        }
        wake();
        return sequence;
    }

    void removeDescriptorWait(std::uint64_t sequence) {
        Task dropped;
        {
            std::lock_guard lock(mutex);
            const auto found = descriptorWaits.find(sequence);
            if (found == descriptorWaits.end()) return;
            dropped = std::move(found->second.task);
            descriptorWaits.erase(found);
        }
        wake();
    }

    void run() {
        std::unique_lock lock(mutex);
        while (true) {
            const auto now = Clock::now();
            if (!tasks.empty() && tasks.begin()->first.first <= now) {
                Task task = std::move(tasks.extract(tasks.begin()).mapped());
                lock.unlock();
                task();
                task = nullptr;  // release what the task captured before taking the lock again
                lock.lock();
                continue;
            }
            // Only delayed tasks and waits are left, and they are dropped.
            if (stopping) return;
            waitForWork(lock, tasks.empty() ? std::nullopt : std::optional(tasks.begin()->first.first));
        }
    }

    /// Sleeps until the next delayed task is due, a descriptor is ready or someone wakes the thread;
    /// turns the waits whose descriptor is ready into due tasks.
    void waitForWork(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> nextDue) {
        std::vector<pollfd> descriptors{{wakeUp.get(), POLLIN, 0}};
        std::vector<std::uint64_t> sequences;
        for (const auto& [sequence, wait] : descriptorWaits) {
            descriptors.push_back({wait.descriptor, wait.events, 0});
            sequences.push_back(sequence);
        }
        int timeout = -1;
        if (nextDue) {
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*nextDue - Clock::now());
            timeout = static_cast<int>(std::clamp<std::int64_t>(remaining.count(), 0, 60'000));
        }
        lock.unlock();
        const int ready = ::poll(descriptors.data(), descriptors.size(), timeout);
        std::uint64_t drained = 0;
        if (descriptors[0].revents != 0) {
            [[maybe_unused]] const ssize_t read = ::read(wakeUp.get(), &drained, sizeof drained);
        }
        lock.lock();
        if (ready <= 0) return;
        const auto now = Clock::now();
        for (std::size_t index = 0; index < sequences.size(); ++index) {
            if (descriptors[index + 1].revents == 0) continue;
            // A wait that ended while the thread slept is gone and stays gone.
            const auto found = descriptorWaits.find(sequences[index]);
            if (found == descriptorWaits.end()) continue;
            tasks.emplace(std::pair{now, found->first}, std::move(found->second.task));
            descriptorWaits.erase(found);
        }
    }
};

SerialQueue::SerialQueue(std::string_view labelSuffix)
    : state_(std::make_shared<State>(std::string(applicationIdentifier) + std::string(labelSuffix))),
      // The thread shares the state, so it can finish on its own when a task destroys the queue.
      thread_([state = state_] { state->run(); }) {
    // Named here, so that the name is in place once the queue exists.
    pthread_setname_np(thread_.native_handle(), threadName(labelSuffix).c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake();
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

Subscription SerialQueue::asyncWhenReadable(int descriptor, Task task) {
    return waitFor(descriptor, POLLIN, std::move(task));
}

Subscription SerialQueue::asyncWhenWritable(int descriptor, Task task) {
    return waitFor(descriptor, POLLOUT, std::move(task));
}

Subscription SerialQueue::waitFor(int descriptor, short events, Task task) {
    const std::uint64_t sequence = state_->addDescriptorWait(descriptor, events, std::move(task));
    return Subscription([state = std::weak_ptr<State>(state_), sequence] {
        if (const auto alive = state.lock()) alive->removeDescriptorWait(sequence);
    });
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

Duration SerialQueue::now() const { return Clock::now().time_since_epoch(); }

TaskRunnerFactory serialQueues() {
    return [](std::string_view labelSuffix) { return std::make_unique<SerialQueue>(labelSuffix); };
}

}  // namespace corvale
