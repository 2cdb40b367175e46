#include "CorvaleCore/platform/x11/X11SelectionService.h"

#include "CorvaleCore/runtime/AppLogger.h"

namespace corvale::x11 {

std::unique_ptr<X11SelectionService> X11SelectionService::start(std::string selection, const TaskRunnerFactory& runners,
                                                                OwnerChangeHandler onOwnerChange) {
    std::unique_ptr<X11SelectionService> service(
        new X11SelectionService(std::move(selection), std::move(onOwnerChange)));
    service->runner_ = runners(".clipboard");
    // Connected at once, so that owner changes are reported from the start.
    service->runner_->async([raw = service.get()] {
        if (raw->connectedOwner()) raw->serve();
    });
    return service;
}

X11SelectionService::X11SelectionService(std::string selection, OwnerChangeHandler onOwnerChange)
    : selection_(std::move(selection)), onOwnerChange_(std::move(onOwnerChange)) {}

X11SelectionService::~X11SelectionService() {
    // Serving tasks still due end at once instead of serving on through a flood. The runner ends as
    // the last member goes, still reachable by a task that is running meanwhile.
    stopping_ = true;
}

void X11SelectionService::offer(std::vector<ServedTarget> targets, X11SelectionOwner::OfferCompletion completion) {
    runner_->async([this, targets = std::move(targets), completion = std::move(completion)]() mutable {
        if (stopping_) return;
        const Result<X11SelectionOwner*> owner = connectedOwner();
        if (!owner) {
            completion(fail(owner.error()));
            return;
        }
        const X11SelectionOwner::OfferSerial serial = (*owner)->offer(std::move(targets), std::move(completion));
        runner_->asyncAfter(serverTimeout, [this, serial] {
            if (owner_) owner_->abandonOffer(serial);
        });
        serve();
    });
}

Result<X11SelectionOwner*> X11SelectionService::connectedOwner() {
    if (!owner_) {
        Result<std::unique_ptr<X11SelectionOwner>> opened = X11SelectionOwner::open(selection_);
        if (!opened) {
            AppLogger::core().error("Could not reach the clipboard: %s", opened.error());
            return fail(opened.error());
        }
        owner_ = *std::move(opened);
    }
    return owner_.get();
}

void X11SelectionService::serve() {
    if (stopping_ || !owner_) return;
    wait_.reset();
    const X11SelectionOwner::Batch batch = owner_->serveBatch();
    if (batch.ownerChanged && onOwnerChange_) onOwnerChange_();
    if (owner_->isBroken()) {
        const Error lost = owner_->lostError();
        AppLogger::core().error("The clipboard's owner lost the display: %s", lost);
        owner_->abandonEveryOffer(lost);
        owner_.reset();
        scheduledDeadline_.reset();
        return;
    }
    if (batch.workLeft) {
        // Another turn of the runner, so that offers made meanwhile go first.
        runner_->async([this] { serve(); });
        return;
    }
    waitForEvents();
}

void X11SelectionService::waitForEvents() {
    wait_ = runner_->asyncWhenReadable(owner_->descriptor(), [this] { serve(); });
    const std::optional<X11SelectionOwner::Clock::time_point> deadline = owner_->nextDeadline();
    if (!deadline || (scheduledDeadline_ && *scheduledDeadline_ <= *deadline)) return;
    // A stalled transfer is ended by a batch after its deadline, whether or not events come.
    scheduledDeadline_ = deadline;
    runner_->asyncAfter(*deadline - X11SelectionOwner::Clock::now(), [this, deadline] {
        if (scheduledDeadline_ == deadline) scheduledDeadline_.reset();
        serve();
    });
}

}  // namespace corvale::x11
