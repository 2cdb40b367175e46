/*
 * Moves a restart through its phases, using a phase value and a random attempt identity that are
 * compared only on the main queue. Control goes from `restart` through the launch completion to
 * `finish` and out to `terminate`; it comes back through `approveTermination` or
 * `terminationCancelled`. Both ways of abandoning an attempt keep one order: replace the identity,
 * cancel the launch, publish `running`, then run `recover`.
 */
#include "CorvaleCore/services/AppRestartService.h"

#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/WeakCallback.h"
#include "CorvaleCore/services/AppRelaunchHelper.h"

namespace corvale {

namespace {

constexpr LocalizedText restartFailedText{"AppRestartServiceIntl", "restartFailed", "Corvale could not restart: %1$s",
                                          "AppRestartService: restartFailed. Arguments: error."};
const LocalizedTextTable table{&restartFailedText};

// Lets an operation be left empty; `launch` and `armRelaunch` are called directly because `make`
// fills them in.
void run(const Task& operation) {
    if (operation) operation();
}

}  // namespace

std::shared_ptr<AppRestartService> AppRestartService::make(std::shared_ptr<MainQueue> mainQueue,
                                                           Operations operations) {
    // The defaults share one helper, so cancelling and arming reach the same relauncher that the
    // launch started.
    if (!operations.launch || !operations.cancelLaunch || !operations.armRelaunch) {
        const std::shared_ptr<AppRelaunchHelper> helper = AppRelaunchHelper::make();
        if (!operations.launch) {
            operations.launch = [helper](const LaunchCompletion& completion) { helper->schedule(completion); };
        }
        if (!operations.cancelLaunch) operations.cancelLaunch = [helper] { helper->cancel(); };
        if (!operations.armRelaunch) operations.armRelaunch = [helper] { return helper->arm(); };
    }
    return std::shared_ptr<AppRestartService>(new AppRestartService(std::move(mainQueue), std::move(operations)));
}

AppRestartService::AppRestartService(std::shared_ptr<MainQueue> mainQueue, Operations operations)
    : mainQueue_(std::move(mainQueue)), operations_(std::move(operations)) {}

bool AppRestartService::isRestarting() const {
    return phase_.value() == Phase::preparingRestart || phase_.value() == Phase::awaitingTermination;
}

bool AppRestartService::acceptsUserActions() const { return phase_.value() == Phase::running; }

void AppRestartService::restart() {
    if (phase_.value() != Phase::running) return;
    errorMessage_.set(std::nullopt);
    // Set before any operation runs, so a `restart` called from inside `prepare` or `launch` is
    // ignored.
    phase_.set(Phase::preparingRestart);
    request_ = Uuid::random();
    run(operations_.prepare);
    // The completion may run on another thread, so it uses only its captured copies; the
    // comparison with `request_` waits until `finish`.
    operations_.launch([weak = weak_from_this(), mainQueue = mainQueue_, request = request_](Result<void> result) {
        mainQueue->post(weakCallback(
            weak, [result = std::move(result), request](AppRestartService& self) { self.finish(result, request); }));
    });
}

void AppRestartService::finish(const Result<void>& result, const Uuid& request) {
    // The identity rejects answers from abandoned attempts; the phase rejects a second answer to
    // the current attempt once it awaits termination.
    if (request != request_ || phase_.value() != Phase::preparingRestart) return;
    if (!result) {
        fail(result.error());
        return;
    }
    phase_.set(Phase::awaitingTermination);
    run(operations_.terminate);
}

void AppRestartService::fail(const Error& error) {
    request_ = Uuid::random();
    run(operations_.cancelLaunch);
    phase_.set(Phase::running);
    errorMessage_.set(localized(restartFailedText, {error.description()}));
    run(operations_.recover);
}

void AppRestartService::beginTermination() {
    // A restart keeps its own phase here, because `approveTermination` arms the relauncher only in
    // `awaitingTermination`.
    if (phase_.value() == Phase::running) phase_.set(Phase::quitting);
}

bool AppRestartService::approveTermination() {
    if (phase_.value() != Phase::awaitingTermination) return true;
    if (auto armed = operations_.armRelaunch(); !armed) {
        fail(armed.error());
        return false;
    }
    return true;
}

void AppRestartService::terminationCancelled() {
    // Also undoes an ordinary quit: `quitting` returns to `running` by the same steps.
    if (phase_.value() == Phase::running) return;
    request_ = Uuid::random();
    run(operations_.cancelLaunch);
    phase_.set(Phase::running);
    run(operations_.recover);
}

}  // namespace corvale
