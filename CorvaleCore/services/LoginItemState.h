#pragma once

#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvale {

/// Keeps the launch-at-login setting in step with the login-item registration (the application's
/// XDG autostart entry, see `LoginItemService`) and tells the preferences window whether the user
/// must look at it. At most one change is in flight: `refresh` and `setEnabled` are ignored while one
/// runs, and a refresh answer that arrives during a change is dropped.
///
/// Belongs to the main thread: every call and every change of its observable state happen there.
/// Every call that reaches the system (reading the status, registering, unregistering, opening the
/// autostart folder) runs on its serial queue ".login"; answers come back on the main queue and are
/// dropped once the state is gone.
class LoginItemState final : public std::enable_shared_from_this<LoginItemState> {
public:
    /// The registration as the system reports it. `requiresApproval` never occurs with autostart
    /// entries, which need no approval; it stays for readers that report it.
    enum class Status { enabled, disabled, requiresApproval, notFound };

    /// What the state does on its queue; an operation that is not given comes from
    /// `LoginItemService::forThisApplication()` (the folder is opened in the desktop's file manager).
    struct Operations {
        std::function<Status()> readStatus;
        std::function<Result<void>(bool enable)> change;
        std::function<Result<void>()> openSettings;
    };

    /// The state of a registration the user asked to be `requested`; nothing is read until
    /// `refresh` or `setEnabled`. The operations run on a queue (".login") made by `runners`.
    [[nodiscard]] static std::shared_ptr<LoginItemState> make(std::shared_ptr<MainQueue> mainQueue, bool requested,
                                                              Operations operations = {},
                                                              const TaskRunnerFactory& runners = serialQueues());

    ~LoginItemState();
    LoginItemState(const LoginItemState&) = delete;
    LoginItemState& operator=(const LoginItemState&) = delete;

    /// The status of this application's autostart entry, read from the disk now.
    [[nodiscard]] static Status systemStatus();

    /// Reads the status again; ignored while a change or another refresh is in flight. Once read,
    /// a status that matches the request clears the error message.
    void refresh();

    /// Registers (`enable`) or unregisters the application, calling the system only when the status
    /// read first says it is needed; ignored while a change is in flight. A failure is kept as
    /// `errorMessage`.
    void setEnabled(bool enable);

    /// Shows the autostart folder in the desktop's file manager, creating it when it is missing. A
    /// failure is logged.
    void openSystemSettings();

    /// What the user asked for.
    [[nodiscard]] const Observable<bool>& requested() const { return requested_; }
    /// The last status read; `disabled` until one was read.
    [[nodiscard]] const Observable<Status>& status() const { return status_; }
    [[nodiscard]] const Observable<bool>& isChanging() const { return isChanging_; }
    /// Whether a status has been read at least once.
    [[nodiscard]] const Observable<bool>& hasResolvedStatus() const { return hasResolvedStatus_; }
    /// The description of the last failed change.
    [[nodiscard]] const Observable<std::optional<std::string>>& errorMessage() const { return errorMessage_; }
    /// Announced before any of the observable properties changes.
    [[nodiscard]] WillChangeAnnouncer& objectWillChange() { return objectWillChange_; }

    /// The status is `enabled` when requested and `disabled` when not.
    [[nodiscard]] bool matchesRequest() const;
    /// A status has been read, no change is in flight, and an error is kept, the application cannot be
    /// found, or the status does not match the request.
    [[nodiscard]] bool needsAttention() const;

private:
    LoginItemState(std::shared_ptr<MainQueue> mainQueue, bool requested, Operations operations,
                   const TaskRunnerFactory& runners);

    void finishRefresh(Status status);
    void finishChange(Status status, std::optional<std::string> failure);

    const std::shared_ptr<MainQueue> mainQueue_;
    /// Shared with the queue's tasks, which may outlast the state by the task in progress.
    const std::shared_ptr<const Operations> operations_;
    WillChangeAnnouncer objectWillChange_;
    Observable<bool> requested_{false, &objectWillChange_};
    Observable<Status> status_{Status::disabled, &objectWillChange_};
    Observable<bool> isChanging_{false, &objectWillChange_};
    Observable<bool> hasResolvedStatus_{false, &objectWillChange_};
    Observable<std::optional<std::string>> errorMessage_{std::nullopt, &objectWillChange_};
    bool refreshPending_ = false;
    std::unique_ptr<TaskRunner> worker_;  // last, so that it stops before the rest goes
};

}  // namespace corvale
