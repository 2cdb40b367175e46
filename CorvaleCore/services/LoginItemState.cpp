#include "CorvaleCore/services/LoginItemState.h"

#include "CorvaleCore/platform/FileManagerFactory.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/WeakCallback.h"
#include "CorvaleCore/services/LoginItemService.h"
#include "CorvaleCore/services/ServicesDefaults.h"

namespace corvale {

namespace {

/// Assigns only a different value, so that the status read every second wakes nobody while it
/// stays the same.
template <typename T>
void assign(Observable<T>& property, T value) {
    if (property.value() != value) property.set(std::move(value));
}

// Fills in just the operations left empty, so a caller can replace one and keep the real others.
// When all three are given, neither the environment nor the program's path is looked up. Each
// lambda keeps its own copy of the service.
LoginItemState::Operations completed(LoginItemState::Operations operations) {
    if (operations.readStatus && operations.change && operations.openSettings) return operations;
    const LoginItemService service = LoginItemService::forThisApplication();
    if (!operations.readStatus) operations.readStatus = [service] { return service.status(); };
    if (!operations.change) operations.change = [service](bool enable) { return service.setEnabled(enable); };
    if (!operations.openSettings) {
        operations.openSettings = [service] { return service.showAutostartFolder(*desktopFileManager()); };
    }
    return operations;
}

}  // namespace

std::shared_ptr<LoginItemState> LoginItemState::make(std::shared_ptr<MainQueue> mainQueue, bool requested,
                                                     Operations operations, const TaskRunnerFactory& runners) {
    return std::shared_ptr<LoginItemState>(
        new LoginItemState(std::move(mainQueue), requested, std::move(operations), runners));
}

LoginItemState::LoginItemState(std::shared_ptr<MainQueue> mainQueue, bool requested, Operations operations,
                               const TaskRunnerFactory& runners)
    : mainQueue_(std::move(mainQueue)),
      operations_(std::make_shared<const Operations>(completed(std::move(operations)))),
      requested_(requested, &objectWillChange_),
      worker_(runners(ServicesDefaults::loginQueueSuffix)) {}

LoginItemState::~LoginItemState() = default;

// Reads on the calling thread and blocks it, unlike refresh, and leaves the observable state of
// existing objects unchanged.
LoginItemState::Status LoginItemState::systemStatus() { return LoginItemService::forThisApplication().status(); }

// notFound and requiresApproval match neither request: with the setting off, a status of notFound
// is still a mismatch.
bool LoginItemState::matchesRequest() const {
    return status_.value() == (requested_.value() ? Status::enabled : Status::disabled);
}

bool LoginItemState::needsAttention() const {
    return hasResolvedStatus_.value() && !isChanging_.value() &&
           (errorMessage_.value() || status_.value() == Status::notFound || !matchesRequest());
}

void LoginItemState::refresh() {
    if (isChanging_.value() || refreshPending_) return;
    refreshPending_ = true;
    worker_->async([operations = operations_, weak = weak_from_this(), mainQueue = mainQueue_] {
        const Status status = operations->readStatus();
        mainQueue->post(weakCallback(weak, [status](LoginItemState& self) { self.finishRefresh(status); }));
    });
}

void LoginItemState::finishRefresh(Status status) {
    // Cleared before the early return, or a dropped answer would block later refreshes for good.
    refreshPending_ = false;
    if (isChanging_.value()) return;  // read before the change; the change reports the newer status
    assign(status_, status);
    assign(hasResolvedStatus_, true);
    // A mismatch keeps the message, so the reason for a failed change stays visible across
    // refreshes.
    if (matchesRequest()) assign(errorMessage_, std::optional<std::string>());
}

void LoginItemState::setEnabled(bool enable) {
    if (isChanging_.value()) return;
    requested_.set(enable);
    errorMessage_.set(std::nullopt);
    isChanging_.set(true);
    worker_->async([operations = operations_, weak = weak_from_this(), mainQueue = mainQueue_, enable] {
        const Status before = operations->readStatus();
        const bool needed =
            enable ? before != Status::enabled && before != Status::requiresApproval : before != Status::disabled;
        std::optional<std::string> failure;
        if (needed) {
            if (auto changed = operations->change(enable); !changed) failure = changed.error().description();
        }
        const Status after = operations->readStatus();
        mainQueue->post(weakCallback(
            weak, [after, failure = std::move(failure)](LoginItemState& self) { self.finishChange(after, failure); }));
    });
}

void LoginItemState::finishChange(Status status, std::optional<std::string> failure) {
    assign(status_, status);
    assign(hasResolvedStatus_, true);
    assign(errorMessage_, std::move(failure));
    // Comes last: needsAttention stays false while a change runs, so it is judged again once the
    // status and the error are both in place.
    isChanging_.set(false);
}

void LoginItemState::openSystemSettings() {
    worker_->async([operations = operations_] {
        if (auto opened = operations->openSettings(); !opened) {
            AppLogger::core().error("Could not show the autostart folder: %s", opened.error());
        }
    });
}

}  // namespace corvale
