#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvale {

/// Kills the helper process with SIGKILL when its parent goes away (it is re-parented, so its
/// parent process identifier changes) or when it has run past its lifetime, checking at once and
/// then every `period` on a thread of its own until the watchdog is destroyed.
class HelperWatchdog {
public:
    HelperWatchdog(pid_t parent, std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds period);
    ~HelperWatchdog();
    HelperWatchdog(const HelperWatchdog&) = delete;
    HelperWatchdog& operator=(const HelperWatchdog&) = delete;

private:
    void watch(pid_t parent, std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds period);

    std::mutex mutex_;
    std::condition_variable stopRequested_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace corvale
