#include "CorvaleCore/shortcuts/HotKeyManager.h"

#include "CorvaleCore/platform/GlobalShortcutsFactory.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <climits>

namespace corvale {

std::shared_ptr<HotKeyManager> HotKeyManager::make(MainQueue& mainQueue) {
    return make(openGlobalShortcuts(mainQueue));
}

std::shared_ptr<HotKeyManager> HotKeyManager::make(std::shared_ptr<GlobalShortcuts> shortcuts,
                                                   std::uint32_t firstEventId) {
    return std::shared_ptr<HotKeyManager>(new HotKeyManager(std::move(shortcuts), firstEventId));
}

HotKeyManager::HotKeyManager(std::shared_ptr<GlobalShortcuts> shortcuts, std::uint32_t firstEventId)
    : shortcuts_(std::move(shortcuts)), nextEventId_(firstEventId == 0 ? 1 : firstEventId) {}

HotKeyManager::~HotKeyManager() { unregisterAll(); }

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
        code = (code << 8) | (static_cast<std::uint32_t>(scalar) & 0xFF);
    }
    return code;
}

HotKeyResult<void> HotKeyManager::registerHotKey(std::uint32_t id, const HotKey& hotKey, Trigger trigger) {
    if (std::optional<std::string> message = hotKey.validationMessage()) {
        return tl::unexpected(HotKeyError::invalid(*std::move(message)));
    }
    for (const auto& [otherId, registration] : registrations_) {
        if (otherId != id && registration.hotKey.matches(hotKey)) return tl::unexpected(HotKeyError::conflict());
    }
    const KeyCombination combination{.keyCode = hotKey.keyCode, .modifiers = carbonModifiers(hotKey.modifiers)};
    if (const std::vector<KeyCombination> reserved = shortcuts_->reservedCombinations();
        std::ranges::find(reserved, combination) != reserved.end()) {
        return tl::unexpected(HotKeyError::systemConflict());
    }
    if (const std::int32_t status = installPressHandler(); status != GlobalShortcutStatus::success) {
        return tl::unexpected(HotKeyError::eventHandler(status));
    }
    const auto existing = registrations_.find(id);
    if (existing != registrations_.end() && existing->second.hotKey.matches(hotKey)) {
        existing->second.hotKey = hotKey;
        existing->second.trigger = std::move(trigger);
        return {};
    }

    const std::uint32_t eventId = nextEventId_;
    nextEventId_ = nextEventId_ == UINT32_MAX ? 1 : nextEventId_ + 1;
    const ShortcutGrabAnswer answer =
        shortcuts_->grab(combination, {.signature = fourCharCode(signature), .id = eventId});
    std::int32_t status = answer.status;
    if (status == GlobalShortcutStatus::success && !answer.handle) status = GlobalShortcutStatus::missingHandle;
    if (status != GlobalShortcutStatus::success) return tl::unexpected(HotKeyError::registration(status));

    if (existing != registrations_.end()) {
        if (const std::int32_t released = shortcuts_->release(existing->second.handle);
            released != GlobalShortcutStatus::success) {
            releaseOrKeep(*answer.handle);
            return tl::unexpected(HotKeyError::unregistration(released));
        }
    }
    registrations_.insert_or_assign(
        id,
        Registration{.handle = *answer.handle, .eventId = eventId, .hotKey = hotKey, .trigger = std::move(trigger)});
    return {};
}

void HotKeyManager::unregister(std::uint32_t id) {
    const auto found = registrations_.find(id);
    if (found == registrations_.end()) return;
    const ShortcutGrabHandle handle = found->second.handle;
    registrations_.erase(found);
    releaseOrKeep(handle);
}

void HotKeyManager::unregisterAll() {
    captureHandler_ = nullptr;
    std::map<std::uint32_t, Registration> registrations;
    registrations.swap(registrations_);
    for (const auto& [id, registration] : registrations)
        releaseOrKeep(registration.handle);
    for (const ShortcutGrabHandle handle : std::exchange(orphanedHandles_, {}))
        (void)shortcuts_->release(handle);
    if (pressHandlerInstalled_) {
        shortcuts_->removePressHandler();
        pressHandlerInstalled_ = false;
    }
}

std::int32_t HotKeyManager::installPressHandler() {
    if (pressHandlerInstalled_) return GlobalShortcutStatus::success;
    const std::int32_t status =
        shortcuts_->installPressHandler(weakCallback(weak_from_this(), &HotKeyManager::handlePress));
    pressHandlerInstalled_ = status == GlobalShortcutStatus::success;
    return status;
}

void HotKeyManager::releaseOrKeep(ShortcutGrabHandle handle) {
    if (shortcuts_->release(handle) != GlobalShortcutStatus::success) orphanedHandles_.push_back(handle);
}

void HotKeyManager::handlePress(ShortcutEventId event) {
    if (event.signature == fourCharCode(signature)) handleHotKey(event.id);
}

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
