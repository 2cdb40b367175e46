#include "tests/support/ScriptedGlobalShortcuts.h"

#include <algorithm>

namespace corvale::testing {

std::int32_t ScriptedGlobalShortcuts::installPressHandler(PressHandler handler) {
    ++installCount;
    if (installStatus != GlobalShortcutStatus::success) return installStatus;
    handler_ = std::move(handler);
    return GlobalShortcutStatus::success;
}

void ScriptedGlobalShortcuts::removePressHandler() {
    ++removeCount;
    handler_ = nullptr;
    grabs_.clear();
}

ShortcutGrabAnswer ScriptedGlobalShortcuts::grab(KeyCombination combination, ShortcutEventId event) {
    grabCalls.push_back(combination);
    if (grabAnswer) {
        if (grabAnswer->handle) grabs_[*grabAnswer->handle] = {combination, event};
        return *grabAnswer;
    }
    if (std::ranges::find(heldElsewhere, combination) != heldElsewhere.end()) {
        return ShortcutGrabAnswer::failed(GlobalShortcutStatus::heldByAnotherClient);
    }
    const ShortcutGrabHandle handle = nextHandle_++;
    grabs_[handle] = {combination, event};
    return ShortcutGrabAnswer::granted(handle);
}

std::int32_t ScriptedGlobalShortcuts::release(ShortcutGrabHandle handle) {
    releaseCalls.push_back(handle);
    if (releaseStatus != GlobalShortcutStatus::success) return releaseStatus;
    if (grabs_.erase(handle) == 0) return GlobalShortcutStatus::unknownGrab;
    return GlobalShortcutStatus::success;
}

bool ScriptedGlobalShortcuts::press(KeyCombination combination) {
    if (!handler_) return false;
    for (const auto& [handle, grab] : grabs_) {
        if (grab.combination == combination) {
            const PressHandler handler = handler_;
            handler(grab.event);
            return true;
        }
    }
    return false;
}

}  // namespace corvale::testing
