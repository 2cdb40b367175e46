#include "CorvaleCapture/HelperWatchdog.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

namespace corvale {

void startHelperWatchdog(pid_t parent, std::chrono::steady_clock::time_point deadline,
                         std::chrono::milliseconds period) {
    std::thread([parent, deadline, period] {
        while (true) {
            if (::getppid() != parent || std::chrono::steady_clock::now() > deadline) ::kill(::getpid(), SIGKILL);
            std::this_thread::sleep_for(period);
        }
    }).detach();
}

}  // namespace corvale
