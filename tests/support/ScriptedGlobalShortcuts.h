#pragma once

#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/runtime/MainQueue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvale::testing {

/// A global-shortcut facility that the test drives: grabs succeed unless the test made a combination
/// busy or a status scripted, releases succeed unless the test made them fail, and `press` delivers
/// a press at once, on the calling (main) thread. Each call takes effect at once, and its answer is
/// posted to the main queue, as the display's would be; removing the press handler before an answer
/// was delivered answers it `notListening` instead, as the real facility does. It keeps a log of
/// every call. Main thread.
class ScriptedGlobalShortcuts final : public GlobalShortcuts,
                                      public std::enable_shared_from_this<ScriptedGlobalShortcuts> {
public:
    struct Grab {
        KeyCombination combination;
        ShortcutEventId event;
    };

    /// Answers through `mainQueue`, which must outlive the facility.
    explicit ScriptedGlobalShortcuts(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

    void installPressHandler(PressHandler handler, StatusCompletion completion) override;
    void removePressHandler() override;
    void grab(KeyCombination combination, ShortcutEventId event, GrabCompletion completion) override;
    void release(ShortcutGrabHandle handle, StatusCompletion completion) override;
    [[nodiscard]] std::vector<KeyCombination> reservedCombinations() const override { return reserved; }

    /// Presses `combination`: the press handler gets the event of its grab, when it is grabbed and a
    /// handler is installed. Returns whether a press was delivered.
    bool press(KeyCombination combination);

    /// The grabs held now, by handle.
    [[nodiscard]] const std::map<ShortcutGrabHandle, Grab>& grabs() const { return grabs_; }
    [[nodiscard]] bool hasPressHandler() const { return static_cast<bool>(handler_); }
    /// How many answers are posted but not delivered yet.
    [[nodiscard]] std::size_t owedCount() const { return owed_.size(); }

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
    /// Posts `answer` for `completion`.
    void answer(GrabCompletion completion, const ShortcutGrabAnswer& answer);
    void answerStatus(StatusCompletion completion, std::int32_t status);

    MainQueue& mainQueue_;
    PressHandler handler_;
    std::map<ShortcutGrabHandle, Grab> grabs_;
    ShortcutGrabHandle nextHandle_ = 100;
    /// The answers posted but not delivered, by number.
    std::map<std::uint64_t, std::pair<GrabCompletion, ShortcutGrabAnswer>> owed_;
    std::uint64_t nextAnswer_ = 0;
};

}  // namespace corvale::testing
