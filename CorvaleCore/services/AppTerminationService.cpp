/*
 * Answers quit requests from a phase value and settles the asynchronous work between them.
 * `shouldTerminate` hands `prepare_` a completion that posts to the main queue, `finish` decides
 * there, and `terminate_` leads the application back to `shouldTerminate`.
 */
#include "CorvaleCore/services/AppTerminationService.h"

#include "CorvaleCore/runtime/WeakCallback.h"

namespace corvale {

std::shared_ptr<AppTerminationService> AppTerminationService::make(std::shared_ptr<MainQueue> mainQueue,
                                                                   Preparation prepare, Task terminate) {
    return std::shared_ptr<AppTerminationService>(
        new AppTerminationService(std::move(mainQueue), std::move(prepare), std::move(terminate)));
}

AppTerminationService::AppTerminationService(std::shared_ptr<MainQueue> mainQueue, Preparation prepare, Task terminate)
    : mainQueue_(std::move(mainQueue)), prepare_(std::move(prepare)), terminate_(std::move(terminate)) {}

bool AppTerminationService::shouldTerminate() {
    switch (phase_) {
        case Phase::idle:
            // Set before `prepare_` is called, so a request made from inside the preparation does
            // not start another.
            phase_ = Phase::preparing;
            ++preparation_;
            prepare_([weak = weak_from_this(), mainQueue = mainQueue_, preparation = preparation_](bool mayQuit) {
                mainQueue->post(weakCallback(
                    weak, [mayQuit, preparation](AppTerminationService& self) { self.finish(mayQuit, preparation); }));
            });
            return false;
        case Phase::preparing:
            return false;
        case Phase::approved:
            return true;
    }
    return false;
}

void AppTerminationService::finish(bool mayQuit, std::uint64_t preparation) {
    // If preparation 1 was refused and 2 is running, a repeated answer to 1 finds the right phase
    // but the wrong number.
    if (phase_ != Phase::preparing || preparation != preparation_) return;
    if (!mayQuit) {
        phase_ = Phase::idle;
        return;
    }
    // Must precede `terminate_`, which may call `shouldTerminate` at once and needs the answer
    // true.
    phase_ = Phase::approved;
    if (terminate_) terminate_();
}

}  // namespace corvale
