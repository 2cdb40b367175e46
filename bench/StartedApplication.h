#pragma once

#include "bench/PrivateSession.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "tests/support/StoredHistory.h"

#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

namespace corvale::bench {

/// The real `corvale` program started in a benchmark's private session, asked to quit (SIGTERM) and
/// reaped when the object goes.
class StartedApplication {
public:
    /// Starts `corvale`; when `untilOwningHistory`, returns once it holds its history, which it
    /// opens after it has started watching the clipboard. Nothing when it fails to start.
    static std::optional<StartedApplication> start(const PrivateSession& session, bool untilOwningHistory = true) {
        using namespace std::chrono_literals;
        auto process = ChildProcess::spawn(CORVALE_APPLICATION, {}, ChildProcess::Output::discarded);
        if (!process) return std::nullopt;
        StartedApplication started(std::move(*process));
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (untilOwningHistory && !testing::holdsFileLock(started.pid(), session.history().ownerLock())) {
            if (std::chrono::steady_clock::now() > limit) return std::nullopt;
            std::this_thread::sleep_for(2ms);
        }
        return started;
    }

    // The moved-from object forgets the process, which only its new owner ends.
    StartedApplication(StartedApplication&& other) noexcept : process_(std::exchange(other.process_, std::nullopt)) {}
    StartedApplication& operator=(StartedApplication&&) = delete;
    ~StartedApplication() {
        if (!process_) return;
        ::kill(process_->pid(), SIGTERM);
        [[maybe_unused]] const auto ended = process_->waitForExit();
    }

    [[nodiscard]] pid_t pid() const { return process_->pid(); }

private:
    explicit StartedApplication(ChildProcess process) : process_(std::move(process)) {}
    std::optional<ChildProcess> process_;
};

}  // namespace corvale::bench
