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
        if (!types.insert(representation.type).second) return std::nullopt;
    }
    const bool holdsPayload = std::ranges::any_of(representations, [](const auto& representation) {
        return !ClipboardItem::isSensitivePasteboardType(representation.type);
    });
    if (!holdsPayload) return std::nullopt;

    NewPasteboardItem item;
    for (const auto& representation : representations) {
        if (!item.setData(representation.data, representation.type)) return std::nullopt;
    }
    if (!item.setString(token, ClipboardItem::originPasteboardType)) return std::nullopt;
    if (isSensitive && !types.contains(ClipboardItem::concealedPasteboardType)) {
        if (!item.setData({}, ClipboardItem::concealedPasteboardType)) return std::nullopt;
    }
    return item;
}

}  // namespace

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
    return std::shared_ptr<PasteService>(
        new PasteService(std::move(mainQueue), std::move(pasteboard), std::move(workspace), std::move(keyboard)));
}

PasteService::PasteService(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<Pasteboard> pasteboard,
                           std::shared_ptr<Workspace> workspace, std::shared_ptr<VirtualKeyboard> keyboard)
    : mainQueue_(std::move(mainQueue)),
      pasteboard_(std::move(pasteboard)),
      workspace_(std::move(workspace)),
      keyboard_(std::move(keyboard)) {}

bool PasteService::copyToPasteboard(const ClipboardItem& item) {
    pendingPaste_.reset();
    if (item.pasteboardItems().empty()) return false;
    const std::string token = item.clipboardOrigin().value_or(Uuid::random().string());

    std::vector<NewPasteboardItem> items;
    items.reserve(item.pasteboardItems().size());
    for (const ClipboardItem::Content& content : item.pasteboardItems()) {
        auto written = pasteboardItemOf(content, token, item.isSensitive());
        if (!written) return false;
        items.push_back(*std::move(written));
    }
    // One write replaces the contents: on X11 a separate clearing would be an owner change of its
    // own, seen by every clipboard watcher as an empty clipboard.
    if (!pasteboard_->writeObjects(items)) {
        AppLogger::paste().error("Could not restore clipboard contents");
        return false;
    }
    publication_ = Publication{token, pasteboard_->changeCount()};
    AppLogger::paste().debug("Item restored to pasteboard");
    return true;
}

void PasteService::paste(const ClipboardItem& item, std::shared_ptr<RunningApplication> target, Validity isStillValid,
                         Completion completion) {
    const auto complete = [&completion](PasteResult result) {
        if (completion) completion(result);
    };
    if (!isStillValid()) return complete(PasteResult::interrupted);
    if (!copyToPasteboard(item)) return complete(PasteResult::restoreFailed);
    const Uuid request = Uuid::random();
    pendingPaste_ = request;
    if (!target || target->isTerminated() || target->processIdentifier() == ::getpid())
        return complete(PasteResult::targetUnavailable);
    if (!KeySimulator::ensureAccessibility(*keyboard_)) return complete(PasteResult::accessibilityRequired);

    const std::int64_t changeCount = pasteboard_->changeCount();
    if (!target->isActive() && !target->activate()) return complete(PasteResult::targetUnavailable);
    scheduleCheck(Destination{std::move(target), request, changeCount, PasteDefaults::destinationAttempts, false,
                              std::move(isStillValid), std::move(completion)});
}

void PasteService::scheduleCheck(Destination destination) {
    mainQueue_->postAfter(PasteDefaults::destinationRetryInterval,
                          weakCallback(weak_from_this(), [destination = std::move(destination)](PasteService& service) {
                              service.waitForDestination(destination);
                          }));
}

void PasteService::waitForDestination(Destination destination) {
    if (pendingPaste_ != destination.request) return;  // superseded or cancelled
    const auto complete = [&destination](PasteResult result) {
        if (destination.completion) destination.completion(result);
    };
    if (!destination.isStillValid()) return complete(PasteResult::interrupted);
    if (destination.target->isTerminated()) return complete(PasteResult::targetUnavailable);
    if (pasteboard_->changeCount() != destination.changeCount) return complete(PasteResult::interrupted);

    const auto front = workspace_->frontmostApplication();
    const bool targetInFront = front && front->processIdentifier() == destination.target->processIdentifier();
    // Once seen in front, the target must stay there until the keystroke is sent.
    if (destination.hasBeenActive && !targetInFront) return complete(PasteResult::interrupted);

    const bool active = destination.hasBeenActive || targetInFront;
    if (active && (keyboard_->heldModifiers() & delayingModifiers) == 0) {
        if (!KeySimulator::ensureAccessibility(*keyboard_)) return complete(PasteResult::accessibilityRequired);
        return complete(KeySimulator::paste(*keyboard_) ? PasteResult::sent : PasteResult::eventCreationFailed);
    }
    if (destination.attempts < 2) return complete(PasteResult::interrupted);
    destination.attempts -= 1;
    destination.hasBeenActive = active;
    scheduleCheck(std::move(destination));
}

std::optional<std::int64_t> PasteService::publicationVersion(const std::optional<std::string>& token) {
    if (!publication_ || !token || *token != publication_->token) return std::nullopt;
    if (pasteboard_->changeCount() != publication_->version) return std::nullopt;
    return publication_->version;
}

void PasteService::cancelPendingPaste() { pendingPaste_.reset(); }

}  // namespace corvale
