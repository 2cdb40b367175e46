/*
 * Takes a history entry from the menus, the shortcut or a waiting caller back to the clipboard,
 * and on into an application when pasting is on. `begin` settles the paste target, gets a token
 * from the request gate and asks the store for the item; `finish` asks the gate again and goes on
 * to a swap, a paste or a plain copy. A newer restore replaces both the gate's token and the
 * current caller. A loaded item can carry a clipboard lease, which is released when the restore
 * stops before the write.
 */
#include "CorvaleCore/app/HistoryRestoreController.h"

#include "CorvaleCore/paste/PasteDefaults.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <utility>

namespace corvale {

namespace {

constexpr LocalizedText loadFailedText{"HistoryRestoreControllerIntl", "loadFailed",
                                       "The clipboard entry could not be loaded.",
                                       "HistoryRestoreController: loadFailed."};
constexpr LocalizedText okText{"HistoryRestoreControllerIntl", "ok", "OK", "HistoryRestoreController: ok."};
constexpr LocalizedText removeFromHistoryText{"HistoryRestoreControllerIntl", "removeFromHistory",
                                              "Remove from History", "HistoryRestoreController: removeFromHistory."};
constexpr LocalizedText restoreFailedText{"HistoryRestoreControllerIntl", "restoreFailed",
                                          "The entry could not be put on the clipboard.",
                                          "HistoryRestoreController: restoreFailed."};
constexpr LocalizedText restoreFailureMessageText{
    "HistoryRestoreControllerIntl", "restoreFailureMessage",
    "The clipboard did not accept the entry. Try again, or copy it from the history window.",
    "HistoryRestoreController: restoreFailureMessage."};
constexpr LocalizedText pasteFailedText{"HistoryRestoreControllerIntl", "pasteFailed", "The entry could not be pasted.",
                                        "HistoryRestoreController: pasteFailed."};
constexpr LocalizedText pasteFailureMessageText{
    "HistoryRestoreControllerIntl", "pasteFailureMessage",
    "The entry is on the clipboard, but it could not be pasted into the application. Paste it there yourself.",
    "HistoryRestoreController: pasteFailureMessage."};
constexpr LocalizedText notRestoringText{"HistoryRestoreControllerIntl", "notRestoring",
                                         "Corvale does not restore entries while it quits or restarts.",
                                         "HistoryRestoreController: notRestoring."};
constexpr LocalizedText withdrawnText{
    "HistoryRestoreControllerIntl", "withdrawn",
    "The restore was withdrawn: the clipboard changed, another application came to the front, the mouse was "
    "clicked, or a newer restore began before the entry was loaded.",
    "HistoryRestoreController: withdrawn."};
constexpr LocalizedText sensitiveNotKeptText{"HistoryRestoreControllerIntl", "sensitiveNotKept",
                                             "The entry holds sensitive content, which Corvale is set not to keep.",
                                             "HistoryRestoreController: sensitiveNotKept."};
const LocalizedTextTable texts{&loadFailedText,
                               &okText,
                               &removeFromHistoryText,
                               &restoreFailedText,
                               &restoreFailureMessageText,
                               &pasteFailedText,
                               &pasteFailureMessageText,
                               &notRestoringText,
                               &withdrawnText,
                               &sensitiveNotKeptText};

Error restoreError(const LocalizedText& text) { return corvaleError("Corvale.Restore", localized(text)); }

/// The load-failure alert's button that removes the entry.
constexpr std::size_t removeFromHistoryButton = 1;

std::optional<pid_t> processOf(const std::shared_ptr<RunningApplication>& application) {
    if (!application) return std::nullopt;
    return application->processIdentifier();
}

}  // namespace

// The constructor is private, so `std::make_shared` cannot reach it. The object must be owned by a
// shared pointer, as the callbacks are built on `weak_from_this`.
std::shared_ptr<HistoryRestoreController> HistoryRestoreController::make(Dependencies dependencies) {
    return std::shared_ptr<HistoryRestoreController>(new HistoryRestoreController(std::move(dependencies)));
}

// The gate takes its clock from the member, because the parameter has been moved from by then.
// This relies on `dependencies_` being declared before `restoreRequests_`.
HistoryRestoreController::HistoryRestoreController(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      restoreRequests_(PasteDefaults::restoreRequestTimeout, dependencies_.clock) {}

void HistoryRestoreController::start() {
    // The activation subscription doubles as the mark of being started; `stop` resets it, so a
    // later `start` subscribes again.
    if (activation_) return;
    const std::weak_ptr<HistoryRestoreController> weak = weak_from_this();
    if (dependencies_.clicks) {
        clickObservation_ = dependencies_.clicks->observeClicks(
            weakCallback(weak, [](HistoryRestoreController& self, const PointerClick& click) {
                self.restoreRequests_.didReceiveClick(click.timestamp);
            }));
    }
    activation_ = dependencies_.workspace->observeActivation(
        weakCallback(weak, [](HistoryRestoreController& self, const std::shared_ptr<RunningApplication>& application) {
            if (application) self.restoreRequests_.didActivate(application->processIdentifier());
        }));
}

void HistoryRestoreController::stop() {
    // The pending request ends before the observers go, so that none runs on without the clicks
    // and activations that could end it.
    cancelPending();
    activation_.reset();
    clickObservation_.reset();
}

void HistoryRestoreController::cancelPending() {
    // The load itself is not stopped. When it completes, `finish` finds its token refused and
    // gives the lease back.
    restoreRequests_.cancel();
    dependencies_.pasteService->cancelPendingPaste();
    // The member is emptied before the reply runs, so a reply that begins another restore does not
    // meet the old caller here.
    answer(std::exchange(currentCaller_, nullptr), fail(restoreError(withdrawnText)));
}

// With the list B, A and pasting off, the shortcut moves A to the top and copies it; the list is
// then A, B, and the next press brings B back. With pasting on, A is pasted and this method asks
// for no swap.
void HistoryRestoreController::pastePreviousItem() {
    const std::vector<HistoryEntry>& items = dependencies_.store->items().value();
    if (items.size() < 2) {
        AppLogger::core().info(
            "Previous-entry paste hot key pressed, but fewer than two history entries are available");
        return;
    }
    const bool paste = dependencies_.settings->immediatelyPasteFromGlobalMenu().value();
    // Without pasting, the shortcut makes the second-newest entry the newest one.
    const std::optional<Uuid> swapWithLatest = paste ? std::nullopt : std::optional<Uuid>(items[0].id);
    // A copy: the restore may outlive the history's list.
    const HistoryEntry entry = items[1];
    restore(entry, dependencies_.workspace->frontmostApplication(), paste, swapWithLatest);
}

void HistoryRestoreController::restore(const HistoryEntry& entry, std::shared_ptr<RunningApplication> target,
                                       bool paste, std::optional<Uuid> swapWithLatest) {
    begin(entry, std::move(target), paste, swapWithLatest, nullptr);
}

void HistoryRestoreController::restoreOnRequest(const HistoryEntry& entry, bool paste, Reply reply) {
    // No menu has remembered an earlier application, so the target is the one in front at the time
    // of the request.
    begin(entry, dependencies_.workspace->frontmostApplication(), paste, std::nullopt,
          std::make_shared<Caller>(std::move(reply)));
}

void HistoryRestoreController::begin(const HistoryEntry& entry, std::shared_ptr<RunningApplication> target, bool paste,
                                     std::optional<Uuid> swapWithLatest, std::shared_ptr<Caller> caller) {
    // This refusal and the one for a lost target come before the gate, the paste side or the
    // current caller is touched, so a refused restore leaves an older one running.
    if (!dependencies_.canRestore()) {
        answer(caller, fail(restoreError(notRestoringText)));
        return;
    }
    // The setting has the last word: a restore asked to paste only copies while immediate paste is
    // off.
    const bool pastesImmediately = paste && dependencies_.settings->immediatelyPasteFromGlobalMenu().value();
    const std::int64_t clipboardVersion = dependencies_.pasteboard->changeCount();
    const std::optional<pid_t> front = frontmostProcess();
    const std::optional<pid_t> wanted = processOf(target);

    // The process the gate will accept in front besides the present one's state: with target 500,
    // a front of 500 or of this application gives 500, while a front of 700 or none at all refuses
    // the restore. Without pasting there is no target process.
    std::optional<pid_t> targetProcess;
    if (!pastesImmediately) {
        targetProcess = std::nullopt;
    } else if (wanted && front == wanted) {
        targetProcess = wanted;
    } else if (!wanted && !front) {
        targetProcess = std::nullopt;
    } else if (front == dependencies_.ownProcess) {
        // This application's own window (a menu of it) is in front; the paste goes to the target.
        targetProcess = wanted;
    } else {
        // The user has gone on to another application: nothing to paste into.
        answer(caller, fail(restoreError(withdrawnText)));
        return;
    }

    // The target is moved from here, which is why its process was read into `wanted` beforehand.
    Request request{.entry = entry,
                    .target = std::move(target),
                    .pastesImmediately = pastesImmediately,
                    .swapWithLatest = swapWithLatest,
                    .token = restoreRequests_.begin(clipboardVersion, targetProcess, front),
                    .caller = caller};
    // The gate has already begun the new request, so if cancelling makes the older paste complete,
    // its validity check fails and it raises no alert.
    dependencies_.pasteService->cancelPendingPaste();
    // The request this one supersedes ends without a word, as in the menus.
    answer(std::exchange(currentCaller_, std::move(caller)), fail(restoreError(withdrawnText)));
    // Copied out first: `request` is moved into the callback within the call below, and the order
    // in which arguments are evaluated is not fixed.
    const Uuid id = request.entry.id;
    dependencies_.store->resolve(
        id, true,
        weakCallback(weak_from_this(),
                     [request = std::move(request)](HistoryRestoreController& self, Result<ClipboardItem> result) {
                         self.finish(request, std::move(result));
                     }));
}

std::optional<pid_t> HistoryRestoreController::frontmostProcess() const {
    return processOf(dependencies_.workspace->frontmostApplication());
}

void HistoryRestoreController::answer(const std::shared_ptr<Caller>& caller, Result<void> outcome) {
    // A second answer does no harm, since `Caller` gives up its reply with the first. A superseded
    // request can therefore still reach `withdraw` later.
    if (caller) caller->answer(std::move(outcome));
}

void HistoryRestoreController::withdraw(const Request& request) {
    answer(request.caller, fail(restoreError(withdrawnText)));
}

// Reads the clipboard's change count and the front application anew at each call, so it must be
// asked again after each wait, as `finish` and `finishSwap` do.
bool HistoryRestoreController::accepts(const Request& request) const {
    return dependencies_.canRestore() &&
           restoreRequests_.accepts(request.token, dependencies_.pasteboard->changeCount(), frontmostProcess());
}

void HistoryRestoreController::finish(const Request& request, Result<ClipboardItem> result) {
    // Comes before the look at the error, so that a load which fails after the user has moved on
    // raises no alert.
    if (!accepts(request)) {
        if (result) releaseLease(*result);
        withdraw(request);
        return;
    }
    if (!result) {
        showLoadFailure(request, result.error());
        return;
    }
    const ClipboardItem& item = *result;
    // The setting is read when the item arrives, so switching it off during the load still counts.
    // Only a waiting caller hears of this refusal; the menus show nothing.
    if (item.isSensitive() && !dependencies_.settings->persistSensitiveContent().value()) {
        releaseLease(item);
        answer(request.caller, fail(restoreError(sensitiveNotKeptText)));
        return;
    }
    if (const std::optional<Uuid>& latest = request.swapWithLatest) {
        const std::vector<HistoryEntry>& items = dependencies_.store->items().value();
        if (dependencies_.settings->immediatelyPasteFromGlobalMenu().value() || items.size() < 2 ||
            items[0].id != *latest || items[1].id != request.entry.id) {
            // Pasting was switched on, or the history changed, since the shortcut was pressed.
            releaseLease(item);
            // Nobody is left waiting: a swap is only passed in through `restore`, which has no
            // caller.
            return;
        }
        // The list changes before the clipboard is written, so each later failure has to undo the
        // swap as well as release the lease.
        dependencies_.store->swapLatestEntries(
            *latest, request.entry.id,
            weakCallback(weak_from_this(), [request, item](HistoryRestoreController& self, bool swapped) {
                self.finishSwap(request, item, swapped);
            }));
        return;
    }
    if (request.pastesImmediately) {
        pasteNow(request, item);
    } else {
        copyToPasteboard(request, item);
    }
}

void HistoryRestoreController::finishSwap(const Request& request, const ClipboardItem& item, bool swapped) {
    const Uuid latest = *request.swapWithLatest;
    // The store did not swap, so there is nothing to undo and only the lease goes back.
    if (!swapped) {
        releaseLease(item);
        return;
    }
    // The swap completes through a callback, and meanwhile the user may have clicked, copied
    // something else or switched pasting on.
    if (dependencies_.settings->immediatelyPasteFromGlobalMenu().value() || !accepts(request)) {
        dependencies_.store->undoLatestSwap(latest, request.entry.id);
        releaseLease(item);
        return;
    }
    // No change count means that the write failed: the list returns to its former order, the lease
    // is released and the user is told.
    dependencies_.pasteService->copyToPasteboard(
        item, weakCallback(weak_from_this(), [latest, request, item](HistoryRestoreController& self,
                                                                     std::optional<std::int64_t> written) {
            if (written) {
                self.publish(item, *written);
                return;
            }
            self.dependencies_.store->undoLatestSwap(latest, request.entry.id);
            self.releaseLease(item);
            self.showRestoreFailure(request);
        }));
}

void HistoryRestoreController::pasteNow(const Request& request, const ClipboardItem& item) {
    // The permission can change outside this process, so it is refreshed before `isGranted` is
    // read below.
    dependencies_.permissions->refresh();
    // Checks less than `accepts`: the paste's own write changes the clipboard's change count,
    // which would make the full check fail. It holds the controller weakly and turns false once
    // that is gone.
    const PasteService::Validity isStillValid = [weak = weak_from_this(), token = request.token] {
        const auto self = weak.lock();
        return self && self->dependencies_.settings->immediatelyPasteFromGlobalMenu().value() &&
               self->restoreRequests_.isCurrent(token);
    };
    if (!isStillValid()) {
        releaseLease(item);
        withdraw(request);
        return;
    }
    // Without the permission the entry still goes on the clipboard. A caller then gets a failure
    // telling it to paste by hand, while the menus raise no alert for a write that succeeded.
    if (!dependencies_.permissions->isGranted().value()) {
        copyToPasteboard(request, item, fail(restoreError(pasteFailureMessageText)));
        return;
    }
    dependencies_.pasteService->paste(
        item, request.target, isStillValid,
        // Published right after the write, before the keystroke.
        weakCallback(weak_from_this(), [item](HistoryRestoreController& self,
                                              std::int64_t changeCount) { self.publish(item, changeCount); }),
        weakCallback(weak_from_this(),
                     [request, item, isStillValid](HistoryRestoreController& self, PasteService::PasteResult result) {
                         self.pasteEnded(request, item, isStillValid, result);
                     }));
}

void HistoryRestoreController::pasteEnded(const Request& request, const ClipboardItem& item,
                                          const PasteService::Validity& isStillValid,
                                          PasteService::PasteResult result) {
    const std::optional<std::string> token = item.clipboardOrigin();
    // Asks whether the clipboard still holds this item, whatever the result says, because a paste
    // can fail after its write has succeeded.
    const std::optional<std::int64_t> version = dependencies_.pasteService->publicationVersion(token);
    if (version) publish(item, *version);
    if (result == PasteService::PasteResult::sent) {
        answer(request.caller, {});
        return;
    }
    // The clipboard no longer holds the item: its files need not stay.
    if (token && !version) dependencies_.store->releaseClipboardLease(*token);
    // Comes after the lease is settled, so that a withdrawn request gives its lease back too, and
    // before the alerts, so that it ends silently.
    if (!isStillValid()) {
        withdraw(request);
        return;
    }
    switch (result) {
        case PasteService::PasteResult::restoreFailed:
            showRestoreFailure(request);
            break;
        // Not an alert: the refreshed permission is what shows the user the cause, and only a
        // caller gets the message.
        case PasteService::PasteResult::accessibilityRequired:
            dependencies_.permissions->refresh();
            answer(request.caller, fail(restoreError(pasteFailureMessageText)));
            break;
        default:
            showPasteFailure(request);
            break;
    }
}

// `afterWrite` counts only when the write succeeds; a failed write is reported as a restore
// failure instead. `pasteNow` uses this to report a missing permission after a good copy.
void HistoryRestoreController::copyToPasteboard(const Request& request, const ClipboardItem& item,
                                                Result<void> afterWrite) {
    dependencies_.pasteService->copyToPasteboard(
        item, weakCallback(weak_from_this(), [request, item, afterWrite = std::move(afterWrite)](
                                                 HistoryRestoreController& self, std::optional<std::int64_t> written) {
            if (written) {
                self.publish(item, *written);
                answer(request.caller, afterWrite);
                return;
            }
            self.releaseLease(item);
            self.showRestoreFailure(request);
        }));
}

void HistoryRestoreController::releaseLease(const ClipboardItem& item) {
    // An item without a clipboard origin has no lease, so there is nothing to give back.
    if (std::optional<std::string> token = item.clipboardOrigin())
        dependencies_.store->releaseClipboardLease(*std::move(token));
}

void HistoryRestoreController::publish(const ClipboardItem& item, std::int64_t changeCount) {
    dependencies_.store->clipboardDidPublish(item.clipboardOrigin(), changeCount);
}

void HistoryRestoreController::showLoadFailure(const Request& request, const Error& error) {
    // A caller gets the load's own error and no modal alert, which would hold up a script until
    // someone closed it.
    if (request.caller) return answer(request.caller, fail(error));
    const HistoryEntry& entry = request.entry;
    // The answer is the index of the pressed button: 0 for OK, 1 for removal. Any value but 1
    // keeps the entry. From here on the name hides the method `answer`.
    const std::size_t answer = dependencies_.alerts(RestoreAlert{
        .message = localized(loadFailedText),
        .informativeText = error.description(),
        .buttons = {localized(okText), localized(removeFromHistoryText)},
        .destructiveButton = removeFromHistoryButton,
    });
    if (answer == removeFromHistoryButton) dependencies_.store->remove(entry.id);
}

void HistoryRestoreController::showRestoreFailure(const Request& request) {
    if (request.caller) return answer(request.caller, fail(restoreError(restoreFailedText)));
    dependencies_.alerts(RestoreAlert{.message = localized(restoreFailedText),
                                      .informativeText = localized(restoreFailureMessageText),
                                      .buttons = {},
                                      .destructiveButton = std::nullopt});
}

void HistoryRestoreController::showPasteFailure(const Request& request) {
    // The caller gets the longer message, since it says that the entry is on the clipboard and can
    // be pasted by hand.
    if (request.caller) return answer(request.caller, fail(restoreError(pasteFailureMessageText)));
    dependencies_.alerts(RestoreAlert{.message = localized(pasteFailedText),
                                      .informativeText = localized(pasteFailureMessageText),
                                      .buttons = {},
                                      .destructiveButton = std::nullopt});
}

}  // namespace corvale
