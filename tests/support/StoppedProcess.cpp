/*
 * Freezes a child with SIGSTOP while a watchdog thread waits for resume(), so that SIGCONT goes
 * out even if the test itself blocks on the child.
 */
#include "tests/support/StoppedProcess.h"

#include <signal.h>
#include <sys/wait.h>

namespace corvale::testing {

StoppedProcess::StoppedProcess(pid_t pid, std::chrono::steady_clock::duration patience) : pid_(pid) {
    ::kill(pid_, SIGSTOP);
    int status = 0;
    // WUNTRACED makes waitpid return for a stop as well as an exit; an exit leaves stopped_ false.
    stopped_ = ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    watchdog_ = std::thread([this, patience] {
        std::unique_lock lock(mutex_);
        if (!resumedChanged_.wait_for(lock, patience, [this] { return resumed_; })) {
            // Set before SIGCONT, so that a test the process answers again already sees it.
            resumedByWatchdog_ = true;
            ::kill(pid_, SIGCONT);
        }
    });
}

StoppedProcess::~StoppedProcess() {
    resume();
    watchdog_.join();
}

void StoppedProcess::resume() {
    {
        std::lock_guard lock(mutex_);
        if (resumed_) return;
        resumed_ = true;
    }
    resumedChanged_.notify_all();
    ::kill(pid_, SIGCONT);
}

}  // namespace corvale::testing
