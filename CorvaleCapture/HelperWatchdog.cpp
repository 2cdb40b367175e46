/*
 * Runs a polling thread that can end the whole process, and lets the destructor stop that thread
 * early through a flag and a condition variable.
 */
#include "CorvaleCapture/HelperWatchdog.h"

#include <signal.h>
#include <unistd.h>

namespace corvale {

HelperWatchdog::HelperWatchdog(pid_t parent, std::chrono::steady_clock::time_point deadline,
                               std::chrono::milliseconds period)
    : thread_([this, parent, deadline, period] { watch(parent, deadline, period); }) {}

HelperWatchdog::~HelperWatchdog() {
    {
        // Setting the flag under the mutex keeps the notification from falling between the
        // thread's test of the flag and its sleep, which would delay the join by up to a period.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopRequested_.notify_one();
    thread_.join();
}

void HelperWatchdog::watch(pid_t parent, std::chrono::steady_clock::time_point deadline,
                           std::chrono::milliseconds period) {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (::getppid() != parent || std::chrono::steady_clock::now() > deadline) ::kill(::getpid(), SIGKILL);
        stopRequested_.wait_for(lock, period, [this] { return stopping_; });
    }
}

}  // namespace corvale
