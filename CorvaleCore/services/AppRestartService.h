#pragma once

#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Uuid.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvale {

/// Restarts the application, for changes that take effect only in a new process (a paste permission
/// granted while it runs). A small state machine: `restart` prepares the application, starts a
/// relauncher and, once it runs, asks the application to quit; the relauncher is armed only when the
/// quit is really approved, so a failed launch, a failed arm or a cancelled quit brings the
/// application back to `running` with nothing left to relaunch it. Each attempt has an identity of
/// its own; a launch completion of an earlier attempt changes nothing.
///
/// Belongs to the main thread: every call, every operation it runs and every change of its
/// observable state happen there. A launch completion that arrives on another thread is brought to
/// the main queue first.
class AppRestartService final : public std::enable_shared_from_this<AppRestartService> {
public:
    enum class Phase { running, preparingRestart, awaitingTermination, quitting };

    /// Tells the restart whether the relauncher started.
    using LaunchCompletion = std::function<void(Result<void>)>;

    /// What a restart does; an operation that is not given does nothing, except that the relauncher's
    /// three operations come from a new `AppRelaunchHelper` of this process when one of them is
    /// missing.
    struct Operations {
        Task prepare = {};                                  // when a restart starts (flushing the history)
        Task recover = {};                                  // when an attempt ends without quitting
        std::function<void(LaunchCompletion)> launch = {};  // starts the relauncher
        Task cancelLaunch = {};                             // stops the relauncher
        std::function<Result<void>()> armRelaunch = {};     // allows the relauncher to relaunch
        Task terminate = {};                                // asks the application to quit
    };

    [[nodiscard]] static std::shared_ptr<AppRestartService> make(std::shared_ptr<MainQueue> mainQueue,
                                                                 Operations operations);

    AppRestartService(const AppRestartService&) = delete;
    AppRestartService& operator=(const AppRestartService&) = delete;

    /// Starts a restart; ignored unless `running`.
    void restart();

    /// The application is about to quit for another reason: `running` becomes `quitting`.
    void beginTermination();

    /// Asked when the application is about to quit. While a restart awaits the quit, arms the
    /// relauncher; when that fails the attempt fails and the answer is false (the quit must be
    /// cancelled). True otherwise.
    [[nodiscard]] bool approveTermination();

    /// The quit did not happen: a restart in progress ends without an error and the application
    /// resumes its normal work.
    void terminationCancelled();

    [[nodiscard]] bool isRestarting() const;
    [[nodiscard]] bool acceptsUserActions() const;

    [[nodiscard]] const Observable<Phase>& phase() const { return phase_; }
    /// The message of the last failed restart; cleared when a restart starts.
    [[nodiscard]] const Observable<std::optional<std::string>>& errorMessage() const { return errorMessage_; }
    /// Announced before `phase` or `errorMessage` changes.
    [[nodiscard]] WillChangeAnnouncer& objectWillChange() { return objectWillChange_; }

    /// The identity of the current attempt; replaced to invalidate late completions.
    [[nodiscard]] const Uuid& request() const { return request_; }

private:
    AppRestartService(std::shared_ptr<MainQueue> mainQueue, Operations operations);

    void finish(const Result<void>& result, const Uuid& request);
    void fail(const Error& error);

    const std::shared_ptr<MainQueue> mainQueue_;
    Operations operations_;
    WillChangeAnnouncer objectWillChange_;
    Observable<Phase> phase_{Phase::running, &objectWillChange_};
    Observable<std::optional<std::string>> errorMessage_{std::nullopt, &objectWillChange_};
    Uuid request_ = Uuid::random();
};

}  // namespace corvale
