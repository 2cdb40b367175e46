/*
 * Keeps a map of registrations in step with the grabs held by the global-shortcut facility, which
 * answers through callbacks. Registering and unregistering only queue an operation; a registration
 * then passes through checks, installation of the press handler if needed, the grab, and the swap
 * with any registration it replaces. Each path must end by calling done, since the next operation
 * waits for it. Presses come back by event id and go to the capture handler or else to the
 * registration's trigger.
 */
#include "CorvaleCore/shortcuts/HotKeyManager.h"

#include "CorvaleCore/platform/GlobalShortcutsFactory.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <climits>

namespace corvale {

std::shared_ptr<HotKeyManager> HotKeyManager::make(MainQueue& mainQueue, TaskRunnerFactory runners) {
    return make(mainQueue, openGlobalShortcuts(mainQueue, std::move(runners)));
}

std::shared_ptr<HotKeyManager> HotKeyManager::make(MainQueue& mainQueue, std::shared_ptr<GlobalShortcuts> shortcuts,
                                                   std::uint32_t firstEventId) {
    return std::shared_ptr<HotKeyManager>(new HotKeyManager(mainQueue, std::move(shortcuts), firstEventId));
}

HotKeyManager::HotKeyManager(MainQueue& mainQueue, std::shared_ptr<GlobalShortcuts> shortcuts,
                             std::uint32_t firstEventId)
    : mainQueue_(mainQueue), shortcuts_(std::move(shortcuts)), nextEventId_(firstEventId == 0 ? 1 : firstEventId) {}

HotKeyManager::~HotKeyManager() {
    // Releases every grab, also those the facility has yet to answer.
    if (pressHandlerRequested_) shortcuts_->removePressHandler();
}

// Adding works like a bitwise or here, because the set holds each modifier once and their bits are
// distinct: command and shift give 0x100 + 0x200 = 0x300.
std::uint32_t HotKeyManager::carbonModifiers(const HotKey::Modifiers& modifiers) {
    std::uint32_t mask = 0;
    for (const HotKey::Modifier modifier : modifiers)
        mask += HotKey::combinationBit(modifier);
    return mask;
}

std::uint32_t HotKeyManager::fourCharCode(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t offset = 0;
    std::uint32_t code = 0;
    for (int count = 0; count < 4 && offset < length; ++count) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        // Moves the earlier characters up by one byte: after C and R the code is 0x4352. Short
        // texts are not padded, so "AB" gives 0x4142 and an empty text 0. U8_NEXT yields a
        // negative value for malformed UTF-8, which the mask turns into 0xFF.
        code = (code << 8) | (static_cast<std::uint32_t>(scalar) & 0xFF);
    }
    return code;
}

// Copies its arguments into the operation, which may run after the call has returned. Nothing is
// checked before then, so unregistering id 1 and at once registering its combination under id 2
// gives no conflict.
void HotKeyManager::registerHotKey(std::uint32_t id, const HotKey& hotKey, Trigger trigger, Completion completion) {
    operations_.add([this, id, hotKey, trigger = std::move(trigger), completion = std::move(completion)](
                        const Task& done) { registerNow(id, hotKey, trigger, completion, done); });
}

void HotKeyManager::unregister(std::uint32_t id) {
    operations_.add([this, id](const Task& done) { unregisterNow(id, done); });
}

void HotKeyManager::unregisterAll() {
    // Takes effect at once, ahead of operations still queued, whereas the registrations go only
    // when the queued operation runs.
    captureHandler_ = nullptr;
    operations_.add([this](const Task& done) { unregisterAllNow(done); });
}

void HotKeyManager::registerNow(std::uint32_t id, const HotKey& hotKey, Trigger trigger, const Completion& completion,
                                const Task& done) {
    const auto refuse = [&](HotKeyError error) {
        answer(completion, tl::unexpected(std::move(error)));
        done();
    };
    if (std::optional<std::string> message = hotKey.validationMessage()) {
        return refuse(HotKeyError::invalid(*std::move(message)));
    }
    for (const auto& [otherId, registration] : registrations_) {
        if (otherId != id && registration.hotKey.matches(hotKey)) return refuse(HotKeyError::conflict());
    }
    const KeyCombination combination{.keyCode = hotKey.keyCode, .modifiers = carbonModifiers(hotKey.modifiers)};
    if (const std::vector<KeyCombination> reserved = shortcuts_->reservedCombinations();
        std::ranges::find(reserved, combination) != reserved.end()) {
        return refuse(HotKeyError::systemConflict());
    }
    if (pressHandlerInstalled_) return grabNow(id, hotKey, std::move(trigger), completion, done);
    // Needed for the first registration, and again after unregisterAll or a failed installation.
    // The arguments are captured by value because this function may return before the answer
    // arrives.
    installPressHandler(weakCallback(weak_from_this(),
                                     [id, hotKey, trigger, completion, done](HotKeyManager& self, std::int32_t status) {
                                         if (status != GlobalShortcutStatus::success) {
                                             self.answer(completion, tl::unexpected(HotKeyError::eventHandler(status)));
                                             done();
                                             return;
                                         }
                                         self.grabNow(id, hotKey, trigger, completion, done);
                                     }));
}

void HotKeyManager::grabNow(std::uint32_t id, const HotKey& hotKey, Trigger trigger, const Completion& completion,
                            const Task& done) {
    // matches ignores the display text, so the whole hot key is stored again to take it over. The
    // handle and the event id stay, so presses keep finding this entry.
    if (const auto existing = registrations_.find(id);
        existing != registrations_.end() && existing->second.hotKey.matches(hotKey)) {
        existing->second.hotKey = hotKey;
        existing->second.trigger = std::move(trigger);
        answer(completion, {});
        done();
        return;
    }
    const std::uint32_t eventId = nextEventId_;
    nextEventId_ = nextEventId_ == UINT32_MAX ? 1 : nextEventId_ + 1;
    const KeyCombination combination{.keyCode = hotKey.keyCode, .modifiers = carbonModifiers(hotKey.modifiers)};
    Registration registration{.handle = 0, .eventId = eventId, .hotKey = hotKey, .trigger = std::move(trigger)};
    shortcuts_->grab(combination, {.signature = fourCharCode(signature), .id = eventId},
                     weakCallback(weak_from_this(), [id, registration, completion, done](
                                                        HotKeyManager& self, const ShortcutGrabAnswer& grabbed) {
                         std::int32_t status = grabbed.status;
                         // Success without a handle counts as a failure, because such a grab could
                         // not be released later and the code below reads the handle.
                         if (status == GlobalShortcutStatus::success && !grabbed.handle)
                             status = GlobalShortcutStatus::missingHandle;
                         if (status != GlobalShortcutStatus::success) {
                             self.answer(completion, tl::unexpected(HotKeyError::registration(status)));
                             done();
                             return;
                         }
                         Registration granted = registration;
                         granted.handle = *grabbed.handle;
                         self.replace(id, std::move(granted), completion, done);
                     }));
}

void HotKeyManager::replace(std::uint32_t id, Registration registration, const Completion& completion,
                            const Task& done) {
    const auto existing = registrations_.find(id);
    if (existing == registrations_.end()) {
        registrations_.emplace(id, std::move(registration));
        answer(completion, {});
        done();
        return;
    }
    // The new grab is already held while the old entry stays in the map, so until the release is
    // answered, presses of the old combination still run the old trigger.
    shortcuts_->release(existing->second.handle,
                        weakCallback(weak_from_this(), [id, registration, completion, done](HotKeyManager& self,
                                                                                            std::int32_t released) {
                            if (released == GlobalShortcutStatus::success) {
                                self.registrations_.insert_or_assign(id, registration);
                                self.answer(completion, {});
                                done();
                                return;
                            }
                            // The old registration stays in effect and the new grab is given back.
                            // The error carries the status of the first failed release, even if
                            // this second one fails as well.
                            self.releaseOrKeep({registration.handle}, [&self, completion, done, released] {
                                self.answer(completion, tl::unexpected(HotKeyError::unregistration(released)));
                                done();
                            });
                        }));
}

void HotKeyManager::unregisterNow(std::uint32_t id, const Task& done) {
    const auto found = registrations_.find(id);
    if (found == registrations_.end()) {
        done();
        return;
    }
    const ShortcutGrabHandle handle = found->second.handle;
    // Removed before the release is answered, so a press that arrives in between finds no entry.
    // If the release fails, the handle moves to orphanedHandles_.
    registrations_.erase(found);
    releaseOrKeep({handle}, done);
}

void HotKeyManager::unregisterAllNow(const Task& done) {
    std::vector<ShortcutGrabHandle> handles;
    for (const auto& [id, registration] : std::exchange(registrations_, {}))
        handles.push_back(registration.handle);
    releaseOrKeep(std::move(handles), [this, done] {
        // Runs after the first round, so its failures are included: if handles 7 and 8 are
        // released and 8 fails, 8 is released once more here. Emptying the list keeps a later call
        // from trying it again.
        for (const ShortcutGrabHandle handle : std::exchange(orphanedHandles_, {}))
            shortcuts_->release(handle, [](std::int32_t) {});
        if (std::exchange(pressHandlerRequested_, false)) shortcuts_->removePressHandler();
        pressHandlerInstalled_ = false;
        done();
    });
}

// Handles one answer at a time: with 5 and 6 it releases 5, calls itself with 6 once that is
// answered, and finally with an empty list, which runs then. A list that is empty from the start
// runs it before returning.
void HotKeyManager::releaseOrKeep(std::vector<ShortcutGrabHandle> handles, Task then) {
    if (handles.empty()) {
        then();
        return;
    }
    const ShortcutGrabHandle handle = handles.front();
    handles.erase(handles.begin());
    shortcuts_->release(
        handle, weakCallback(weak_from_this(), [handle, handles, then](HotKeyManager& self, std::int32_t status) {
            if (status != GlobalShortcutStatus::success) self.orphanedHandles_.push_back(handle);
            self.releaseOrKeep(handles, then);
        }));
}

void HotKeyManager::installPressHandler(GlobalShortcuts::StatusCompletion completion) {
    pressHandlerRequested_ = true;
    shortcuts_->installPressHandler(
        weakCallback(weak_from_this(), &HotKeyManager::handlePress),
        weakCallback(weak_from_this(), [completion](HotKeyManager& self, std::int32_t status) {
            // On failure both flags end up false, so the next registration tries the installation
            // again.
            self.pressHandlerInstalled_ = status == GlobalShortcutStatus::success;
            // A handler that could not be installed is gone from the facility.
            self.pressHandlerRequested_ = self.pressHandlerInstalled_;
            completion(status);
        }));
}

void HotKeyManager::answer(const Completion& completion, HotKeyResult<void> result) {
    if (!completion) return;
    mainQueue_.post([completion, result = std::move(result)] { completion(result); });
}

void HotKeyManager::handlePress(ShortcutEventId event) {
    if (event.signature == fourCharCode(signature)) handleHotKey(event.id);
}

// The map is keyed by the caller's id, so finding an event id takes a linear search. A press whose
// registration has since been removed or replaced finds nothing and is dropped.
void HotKeyManager::handleHotKey(std::uint32_t eventId) {
    const auto found =
        std::ranges::find_if(registrations_, [eventId](const auto& entry) { return entry.second.eventId == eventId; });
    if (found == registrations_.end()) return;
    // Copies: the handler or the trigger may change the registrations.
    if (const CaptureHandler capture = captureHandler_) {
        const HotKey pressed = found->second.hotKey;
        capture(pressed);
        return;
    }
    const Trigger trigger = found->second.trigger;
    if (trigger) trigger();
}

}  // namespace corvale
