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
            phase_ = Phase::preparing;
            prepare_([weak = weak_from_this(), mainQueue = mainQueue_](bool mayQuit) {
                mainQueue->post(weakCallback(weak, [mayQuit](AppTerminationService& self) { self.finish(mayQuit); }));
            });
            return false;
        case Phase::preparing:
            return false;
        case Phase::approved:
            return true;
    }
    return false;
}

void AppTerminationService::finish(bool mayQuit) {
    if (phase_ != Phase::preparing) return;
    if (!mayQuit) {
        phase_ = Phase::idle;
        return;
    }
    phase_ = Phase::approved;
    if (terminate_) terminate_();
}

}  // namespace corvale
