#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvale::testing {

/// Stops a child process with SIGSTOP, as a server that no longer answers would be, until `resume`
/// or the end of this object. Should the test wait for it meanwhile, a watchdog lets it go on after
/// `patience`, so that the test fails (`resumedByWatchdog`) instead of hanging.
class StoppedProcess {
public:
    StoppedProcess(pid_t pid, std::chrono::steady_clock::duration patience);
    ~StoppedProcess();
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    /// Whether the process was seen stopped.
    [[nodiscard]] bool stopped() const { return stopped_; }
    [[nodiscard]] bool resumedByWatchdog() const { return resumedByWatchdog_; }

    void resume();

private:
    const pid_t pid_;
    bool stopped_ = false;
    std::mutex mutex_;
    std::condition_variable resumedChanged_;
    bool resumed_ = false;  // guarded by mutex_
    std::atomic<bool> resumedByWatchdog_ = false;
    std::thread watchdog_;
};

}  // namespace corvale::testing
