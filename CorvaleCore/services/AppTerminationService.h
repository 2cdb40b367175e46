#pragma once

#include "CorvaleCore/runtime/MainQueue.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace corvale {

/// Turns the question whether the application may quit now into a two-step quit: the first request
/// starts an asynchronous preparation (flushing the history; during a restart, arming the
/// relauncher) and answers no; when the preparation succeeds the service asks the application to
/// quit again, and that request is answered yes. A failed preparation abandons the quit, and a later
/// request starts over.
///
/// Belongs to the main thread; the preparation's completion is brought to the main queue, and does
/// nothing once the service is gone or when it answers a preparation that is no longer current.
class AppTerminationService final : public std::enable_shared_from_this<AppTerminationService> {
public:
    enum class Phase { idle, preparing, approved };

    /// Tells the service whether quitting may proceed. Called once, on any thread.
    using PreparationCompletion = std::function<void(bool mayQuit)>;
    using Preparation = std::function<void(PreparationCompletion)>;

    /// A service that runs `prepare` before a quit and `terminate` to ask for the quit again.
    [[nodiscard]] static std::shared_ptr<AppTerminationService> make(std::shared_ptr<MainQueue> mainQueue,
                                                                     Preparation prepare, Task terminate);

    AppTerminationService(const AppTerminationService&) = delete;
    AppTerminationService& operator=(const AppTerminationService&) = delete;

    /// Whether the application may quit now. The first request starts the preparation and answers
    /// false, and so does every request while it runs; after a successful preparation the answer is
    /// true.
    [[nodiscard]] bool shouldTerminate();

    [[nodiscard]] Phase phase() const { return phase_; }

private:
    AppTerminationService(std::shared_ptr<MainQueue> mainQueue, Preparation prepare, Task terminate);

    void finish(bool mayQuit, std::uint64_t preparation);

    const std::shared_ptr<MainQueue> mainQueue_;
    const Preparation prepare_;
    const Task terminate_;
    Phase phase_ = Phase::idle;
    /// Counts the preparations, so that a late answer to an abandoned quit cannot approve a later one.
    std::uint64_t preparation_ = 0;
};

}  // namespace corvale
