#pragma once

#include "CorvaleCore/app/AppComponents.h"
#include "CorvaleCore/app/HistoryPasteService.h"
#include "CorvaleCore/app/RestoreAlert.h"
#include "CorvaleCore/history/HistoryRestoreSource.h"
#include "CorvaleCore/paste/PastePermissionStore.h"
#include "CorvaleCore/paste/RestoreRequestGate.h"
#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/platform/PointerClicks.h"
#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/settings/SettingsStore.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace corvale {

/// Puts history entries back on the clipboard, and pastes them into the application that was in
/// front, for the menus and the paste shortcut. A restore loads its entry on the history worker and
/// only then writes it; a `RestoreRequestGate` decides whether the user still wants it at that
/// moment: a mouse click anywhere, another application than the paste target coming to the front,
/// a changed clipboard or more than `PasteDefaults::restoreRequestTimeout` end the request, and it
/// then ends silently, giving its clipboard lease back. Each restore begins a new request, so a
/// newer one makes every older one end that way. Load, write and paste failures of the current
/// request raise one modal alert each; a missing paste permission only refreshes the permission.
///
/// Belongs to the main thread: every call, every completion of the history and the paste side, and
/// the click and activation observers run there. Completions hold the controller weakly.
class HistoryRestoreController final : public RestoreControlling,
                                       public std::enable_shared_from_this<HistoryRestoreController> {
public:
    struct Dependencies {
        std::shared_ptr<HistoryRestoreSource> store;
        /// Read: `immediatelyPasteFromGlobalMenu`, `persistSensitiveContent`.
        std::shared_ptr<SettingsStore> settings;
        /// Refreshed and read before pasting.
        std::shared_ptr<PastePermissionStore> permissions;
        /// Whether the application accepts restores now.
        std::function<bool()> canRestore;
        std::shared_ptr<HistoryPasteService> pasteService;
        /// The clipboard the paste side writes, read for its change count.
        std::shared_ptr<Pasteboard> pasteboard;
        /// The application in front, and the activation notifications.
        std::shared_ptr<Workspace> workspace;
        /// The mouse clicks; without them a click does not end a request.
        std::shared_ptr<PointerClicks> clicks;
        /// The gate's clock: the click timestamps' time base.
        RestoreRequestGate::Clock clock = RestoreRequestGate::systemUptime;
        RestoreAlertPresenter alerts;
        /// This process, to tell when this application is the one in front.
        pid_t ownProcess = 0;
    };

    [[nodiscard]] static std::shared_ptr<HistoryRestoreController> make(Dependencies dependencies);

    HistoryRestoreController(const HistoryRestoreController&) = delete;
    HistoryRestoreController& operator=(const HistoryRestoreController&) = delete;

    /// Starts following clicks and activations; a second call while started does nothing.
    void start() override;
    void stop() override;
    void cancelPending() override;
    /// Restores `entry`; with `paste` (and immediate paste switched on) pastes it into `target`, the
    /// application that was in front when the menu opened. With `swapWithLatest`, the id of the
    /// newest entry, the entry (the second-newest) first changes places with it.
    void restore(const HistoryEntry& entry, std::shared_ptr<RunningApplication> target, bool paste,
                 std::optional<Uuid> swapWithLatest) override;
    void pastePreviousItem() override;
    void restoreOnRequest(const HistoryEntry& entry, bool paste, Reply reply) override;

private:
    /// The caller of a restore that waits for its outcome; answered once, whichever end comes first.
    class Caller {
    public:
        explicit Caller(Reply reply) : reply_(std::move(reply)) {}
        void answer(Result<void> outcome) {
            if (auto reply = std::exchange(reply_, nullptr)) reply(std::move(outcome));
        }

    private:
        Reply reply_;
    };

    /// One restore on its way, from its beginning to its end.
    struct Request {
        HistoryEntry entry;
        std::shared_ptr<RunningApplication> target;
        bool pastesImmediately = false;
        std::optional<Uuid> swapWithLatest;
        Uuid token;
        /// Who waits for the outcome; none for the menus and the shortcut, whose failures are alerts.
        std::shared_ptr<Caller> caller;
    };

    void begin(const HistoryEntry& entry, std::shared_ptr<RunningApplication> target, bool paste,
               std::optional<Uuid> swapWithLatest, std::shared_ptr<Caller> caller);
    /// Tells `caller`, when there is one, how its restore ended.
    static void answer(const std::shared_ptr<Caller>& caller, Result<void> outcome);
    /// Ends `request` without a word to the user: a caller learns that it was withdrawn.
    static void withdraw(const Request& request);

    explicit HistoryRestoreController(Dependencies dependencies);

    [[nodiscard]] std::optional<pid_t> frontmostProcess() const;
    /// Whether `request` may still go ahead, with the clipboard and the front application as now.
    [[nodiscard]] bool accepts(const Request& request) const;
    void finish(const Request& request, Result<ClipboardItem> result);
    void finishSwap(const Request& request, const ClipboardItem& item, bool swapped);
    void pasteNow(const Request& request, const ClipboardItem& item);
    void pasteEnded(const Request& request, const ClipboardItem& item, const PasteService::Validity& isStillValid,
                    PasteService::PasteResult result);
    /// Writes `item`; once it is on the clipboard, a caller learns `afterWrite`.
    void copyToPasteboard(const Request& request, const ClipboardItem& item, Result<void> afterWrite = {});
    void releaseLease(const ClipboardItem& item);
    void publish(const ClipboardItem& item, std::int64_t changeCount);
    void showLoadFailure(const Request& request, const Error& error);
    void showRestoreFailure(const Request& request);
    void showPasteFailure(const Request& request);

    const Dependencies dependencies_;
    RestoreRequestGate restoreRequests_;
    /// The caller of the current request, answered when a newer one supersedes it.
    std::shared_ptr<Caller> currentCaller_;
    std::optional<Subscription> activation_;
    Subscription clickObservation_;
};

}  // namespace corvale
