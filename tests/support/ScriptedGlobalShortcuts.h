#pragma once

#include "CorvaleCore/platform/GlobalShortcuts.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace corvale::testing {

/// A global-shortcut facility that the test drives: grabs succeed unless the test made a combination
/// busy or a status scripted, releases succeed unless the test made them fail, and `press` delivers
/// a press at once, on the calling (main) thread. It keeps a log of every call.
class ScriptedGlobalShortcuts final : public GlobalShortcuts {
public:
    struct Grab {
        KeyCombination combination;
        ShortcutEventId event;
    };

    [[nodiscard]] std::int32_t installPressHandler(PressHandler handler) override;
    void removePressHandler() override;
    [[nodiscard]] ShortcutGrabAnswer grab(KeyCombination combination, ShortcutEventId event) override;
    [[nodiscard]] std::int32_t release(ShortcutGrabHandle handle) override;
    [[nodiscard]] std::vector<KeyCombination> reservedCombinations() const override { return reserved; }

    /// Presses `combination`: the press handler gets the event of its grab, when it is grabbed and a
    /// handler is installed. Returns whether a press was delivered.
    bool press(KeyCombination combination);

    /// The grabs held now, by handle.
    [[nodiscard]] const std::map<ShortcutGrabHandle, Grab>& grabs() const { return grabs_; }
    [[nodiscard]] bool hasPressHandler() const { return static_cast<bool>(handler_); }

    /// What the scripted calls answer.
    std::vector<KeyCombination> reserved;
    /// Grabs of these combinations are refused with `heldByAnotherClient`.
    std::vector<KeyCombination> heldElsewhere;
    /// When set, every grab answers this (a handle comes only with success).
    std::optional<ShortcutGrabAnswer> grabAnswer;
    /// When set, installing the press handler answers this status.
    std::int32_t installStatus = GlobalShortcutStatus::success;
    /// When set, every release answers this status and keeps the grab.
    std::int32_t releaseStatus = GlobalShortcutStatus::success;

    /// Every call, in order.
    int installCount = 0;
    int removeCount = 0;
    std::vector<KeyCombination> grabCalls;
    std::vector<ShortcutGrabHandle> releaseCalls;

private:
    PressHandler handler_;
    std::map<ShortcutGrabHandle, Grab> grabs_;
    ShortcutGrabHandle nextHandle_ = 100;
};

}  // namespace corvale::testing
