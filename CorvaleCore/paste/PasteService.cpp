/*
 * Puts a history item back on the pasteboard and, for a paste, brings the target application to
 * the front and sends it the paste keystroke. Copying and pasting share `write`, whose outcome
 * returns through the main queue and is recorded in `publication_` before the caller hears of it.
 * A paste then goes on through `pasteWritten` to a timed loop of `scheduleCheck` and
 * `waitForDestination`. `pendingPaste_` names the one current paste: a newer paste, a plain copy
 * or a cancellation changes it, and the steps of the older paste then stop without calling its
 * completion.
 */
#include "CorvaleCore/paste/PasteService.h"

#include "CorvaleCore/paste/KeySimulator.h"
#include "CorvaleCore/paste/PasteDefaults.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/platform/VirtualKeyboardFactory.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <unistd.h>

#include <algorithm>
#include <set>

namespace corvale {

namespace {

/// The modifiers whose being held delays the keystroke.
constexpr std::uint32_t delayingModifiers =
    KeyboardModifier::shift | KeyboardModifier::control | KeyboardModifier::alt | KeyboardModifier::super;

/// The new pasteboard item for `content`, marked with `token`; nothing when the content cannot be
/// written: no representation, a type twice, or only sensitive markers.
std::optional<NewPasteboardItem> pasteboardItemOf(const ClipboardItem::Content& content, std::string_view token,
                                                  bool isSensitive) {
    const auto& representations = content.representations;
    std::set<std::string_view> types;
    for (const auto& representation : representations) {
        // Two representations of one type refuse the whole item: with "public.png" twice, the
        // second insertion fails and nothing is returned.
        if (!types.insert(representation.type).second) return std::nullopt;
    }
    const bool holdsPayload = std::ranges::any_of(representations, [](const auto& representation) {
        return !ClipboardItem::isSensitivePasteboardType(representation.type);
    });
    // Also catches an item without representations, since `any_of` over an empty list is false.
    if (!holdsPayload) return std::nullopt;

    NewPasteboardItem item;
    for (const auto& representation : representations) {
        if (!item.setData(representation.data, representation.type)) return std::nullopt;
    }
    if (!item.setString(token, ClipboardItem::originPasteboardType)) return std::nullopt;
    // An item can be sensitive through its flag or another marker alone; it then gets the
    // concealed type with empty data, so programs that look for that marker still find it. An item
    // that carries the marker already keeps its own.
    if (isSensitive && !types.contains(ClipboardItem::concealedPasteboardType)) {
        if (!item.setData({}, ClipboardItem::concealedPasteboardType)) return std::nullopt;
    }
    return item;
}

}  // namespace

// Opens the pasteboard first, then the keyboard; the first failure is returned as the error and no
// service is made.
Result<std::shared_ptr<PasteService>> PasteService::make(std::shared_ptr<MainQueue> mainQueue,
                                                         std::string_view pasteboardName,
                                                         std::shared_ptr<Workspace> workspace) {
    auto pasteboard = openPasteboard(pasteboardName);
    if (!pasteboard) return fail(pasteboard.error());
    auto keyboard = openVirtualKeyboard();
    if (!keyboard) return fail(keyboard.error());
    return make(std::move(mainQueue), *std::move(pasteboard), std::move(workspace), *std::move(keyboard));
}

std::shared_ptr<PasteService> PasteService::make(std::shared_ptr<MainQueue> mainQueue,
                                                 std::shared_ptr<Pasteboard> pasteboard,
                                                 std::shared_ptr<Workspace> workspace,
                                                 std::shared_ptr<VirtualKeyboard> keyboard) {
    // The service must be owned by a `shared_ptr`, because its callbacks reach it through
    // `weak_from_this()`.
    return std::shared_ptr<PasteService>(
        new PasteService(std::move(mainQueue), std::move(pasteboard), std::move(workspace), std::move(keyboard)));
}

PasteService::PasteService(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<Pasteboard> pasteboard,
                           std::shared_ptr<Workspace> workspace, std::shared_ptr<VirtualKeyboard> keyboard)
    : mainQueue_(std::move(mainQueue)),
      pasteboard_(std::move(pasteboard)),
      workspace_(std::move(workspace)),
      keyboard_(std::move(keyboard)) {}

void PasteService::copyToPasteboard(const ClipboardItem& item, CopyCompletion completion) {
    // A plain copy replaces what a waiting paste was about to insert, so that paste is dropped
    // first.
    pendingPaste_.reset();
    // `write` calls its callback unconditionally, so an absent completion is wrapped here.
    write(item, [completion = std::move(completion)](std::optional<std::int64_t> changeCount) {
        if (completion) completion(changeCount);
    });
}

// Writes all the pasteboard items of `item` or none: a single unusable one refuses the write
// before the pasteboard is touched. `written` must be callable and gets the new change count, or
// nothing on failure.
void PasteService::write(const ClipboardItem& item, CopyCompletion written) {
    // Posted rather than called, so that a refusal also arrives after `write` has returned. It
    // moves `written` away, so the caller must return at once.
    const auto refuse = [&] { mainQueue_->post([written = std::move(written)] { written(std::nullopt); }); };
    if (item.pasteboardItems().empty()) return refuse();
    // An item that already carries an origin token keeps it, any other gets a fresh one; all items
    // of this write share the token.
    const std::string token = item.clipboardOrigin().value_or(Uuid::random().string());
    std::vector<NewPasteboardItem> items;
    items.reserve(item.pasteboardItems().size());
    for (const ClipboardItem::Content& content : item.pasteboardItems()) {
        auto made = pasteboardItemOf(content, token, item.isSensitive());
        if (!made) return refuse();
        items.push_back(*std::move(made));
    }
    // One write replaces the contents: on X11 a separate clearing would be an owner change of its
    // own, seen by every clipboard watcher as an empty clipboard.
    pasteboard_->writeObjects(
        std::move(items), [mainQueue = mainQueue_, service = weak_from_this(), token,
                           written = std::move(written)](std::optional<std::int64_t> changeCount) mutable {
            // Back to the main queue before any state is touched. The service is held weakly, yet
            // `written` is called even when the service is gone.
            mainQueue->post([service, token = std::move(token), changeCount, written = std::move(written)] {
                if (const auto alive = service.lock()) alive->finishWrite(token, changeCount);
                written(changeCount);
            });
        });
}

// Runs before the caller's callback, so that code called from there already sees the new
// publication. A failed write leaves the previous publication in place.
void PasteService::finishWrite(const std::string& token, std::optional<std::int64_t> changeCount) {
    if (changeCount) {
        publication_ = Publication{token, *changeCount};
        AppLogger::paste().debug("Item restored to pasteboard");
    } else {
        AppLogger::paste().error("Could not restore clipboard contents");
    }
}

void PasteService::paste(const ClipboardItem& item, std::shared_ptr<RunningApplication> target, Validity isStillValid,
                         std::function<void(std::int64_t changeCount)> written, Completion completion) {
    const Uuid request = Uuid::random();
    // Supersedes any earlier paste, even when this one turns out to be invalid just below.
    pendingPaste_ = request;
    // The change count starts as 0 and is filled in by `pasteWritten`, before the first check
    // reads it.
    Destination destination{
        std::move(target),    request, 0, PasteDefaults::destinationAttempts, false, std::move(isStillValid),
        std::move(completion)};
    if (!destination.isStillValid()) {
        mainQueue_->post([completion = std::move(destination.completion)] {
            if (completion) completion(PasteResult::interrupted);
        });
        return;
    }
    write(item,
          weakCallback(weak_from_this(), [destination = std::move(destination), written = std::move(written)](
                                             PasteService& service, std::optional<std::int64_t> changeCount) mutable {
              if (service.pendingPaste_ != destination.request) return;  // superseded meanwhile
              if (!changeCount) {
                  if (destination.completion) destination.completion(PasteResult::restoreFailed);
                  return;
              }
              if (written) written(*changeCount);
              // What `written` did may have superseded the paste.
              if (service.pendingPaste_ != destination.request) return;
              service.pasteWritten(std::move(destination));
          }));
}

void PasteService::pasteWritten(Destination destination) {
    const auto complete = [&destination](PasteResult result) {
        if (destination.completion) destination.completion(result);
    };
    if (!destination.isStillValid()) return complete(PasteResult::interrupted);
    const auto& target = destination.target;
    // A paste into this very process is refused like one into a missing or terminated target.
    if (!target || target->isTerminated() || target->processIdentifier() == ::getpid())
        return complete(PasteResult::targetUnavailable);
    if (!KeySimulator::ensureAccessibility(*keyboard_)) return complete(PasteResult::accessibilityRequired);

    // The count of our own write is preferred to the current one: if we wrote version 12 and
    // another program has since made it 13, the first check sees the difference and interrupts the
    // paste.
    destination.changeCount = publication_ ? publication_->version : pasteboard_->changeCount();
    if (!target->isActive() && !target->activate()) return complete(PasteResult::targetUnavailable);
    scheduleCheck(std::move(destination));
}

void PasteService::scheduleCheck(Destination destination) {
    mainQueue_->postAfter(PasteDefaults::destinationRetryInterval,
                          weakCallback(weak_from_this(), [destination = std::move(destination)](PasteService& service) {
                              service.waitForDestination(destination);
                          }));
}

void PasteService::waitForDestination(Destination destination) {
    // Must come first: a superseded paste may neither report a result nor send a key.
    if (pendingPaste_ != destination.request) return;  // superseded or cancelled
    const auto complete = [&destination](PasteResult result) {
        if (destination.completion) destination.completion(result);
    };
    if (!destination.isStillValid()) return complete(PasteResult::interrupted);
    if (destination.target->isTerminated()) return complete(PasteResult::targetUnavailable);
    if (pasteboard_->changeCount() != destination.changeCount) return complete(PasteResult::interrupted);

    const auto front = workspace_->frontmostApplication();
    // Where the desktop tells no process (Wayland), the handle itself knows whether its
    // application is in front.
    const pid_t targetProcess = destination.target->processIdentifier();
    const bool targetInFront =
        targetProcess > 0 ? front && front->processIdentifier() == targetProcess : destination.target->isActive();
    // Once seen in front, the target must stay there until the keystroke is sent.
    if (destination.hasBeenActive && !targetInFront) return complete(PasteResult::interrupted);

    const bool active = destination.hasBeenActive || targetInFront;
    // A held Shift, Control, Alt or Super postpones the keystroke to a later check, and the target
    // must stay in front meanwhile.
    if (active && (keyboard_->heldModifiers() & delayingModifiers) == 0) {
        if (!KeySimulator::ensureAccessibility(*keyboard_)) return complete(PasteResult::accessibilityRequired);
        return complete(KeySimulator::paste(*keyboard_) ? PasteResult::sent : PasteResult::eventCreationFailed);
    }
    // Starting from 40, the fortieth check finds 1 left and gives up; at 0.05 s apart that is
    // about 2 s.
    if (destination.attempts < 2) return complete(PasteResult::interrupted);
    destination.attempts -= 1;
    destination.hasBeenActive = active;
    scheduleCheck(std::move(destination));
}

// The version of our last write, given only while `token` is the one written and the pasteboard is
// unchanged since. After a write at version 7, a count of 8 gives nothing, even for the right
// token.
std::optional<std::int64_t> PasteService::publicationVersion(const std::optional<std::string>& token) {
    if (!publication_ || !token || *token != publication_->token) return std::nullopt;
    if (pasteboard_->changeCount() != publication_->version) return std::nullopt;
    return publication_->version;
}

void PasteService::cancelPendingPaste() { pendingPaste_.reset(); }

}  // namespace corvale
