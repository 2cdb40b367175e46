#include "CorvaleCore/platform/x11/X11GlobalShortcuts.h"

#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/KeyGrabbingClient.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <vector>

namespace corvale::x11 {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = 20s;  // a generous limit for the server's answers

constexpr KeyCombination superShiftV{.keyCode = 9, .modifiers = 0x100 | 0x200};
constexpr KeyCombination superShiftB{.keyCode = 11, .modifiers = 0x100 | 0x200};
constexpr std::uint16_t superShift = XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT;

/// The global shortcuts of the test's display, their listener on a runner of the test's main queue:
/// the runner's clock is the queue's virtual one, and its reading waits for the server in real time
/// only while the test runs the queue so.
struct Fixture {
    ManualMainQueue queue;
    std::shared_ptr<X11GlobalShortcuts> shortcuts = X11GlobalShortcuts::make(queue, queue.taskRunners());
    std::vector<ShortcutGrabAnswer> answers;

    GlobalShortcuts::GrabCompletion record() {
        return [this](const ShortcutGrabAnswer& answer) { answers.push_back(answer); };
    }

    /// Installs a press handler and waits until the listener is connected.
    [[nodiscard]] bool listen() {
        std::optional<std::int32_t> status;
        shortcuts->installPressHandler([](ShortcutEventId) {}, [&](std::int32_t answer) { status = answer; });
        return queue.runUntil([&] { return status.has_value(); }, patience) && status == GlobalShortcutStatus::success;
    }
};

TEST(X11GlobalShortcutsDisplayTest, ADisplayThatDoesNotAnswerGivesNoAnswerAndTheLateGrabIsUndone) {
    Fixture f;
    ASSERT_TRUE(f.listen());
    testing::KeyGrabbingClient other;
    other.grabServer();
    f.shortcuts->grab(superShiftV, {.signature = 1, .id = 1}, f.record());
    f.queue.runUntilIdle();  // the listener sends the grab; the server does not answer
    f.queue.advance(X11KeyGrabListener::answerTimeout * 0.9);
    EXPECT_TRUE(f.answers.empty());
    f.queue.advance(X11KeyGrabListener::answerTimeout * 0.2);
    ASSERT_EQ(f.answers, std::vector{ShortcutGrabAnswer::failed(GlobalShortcutStatus::noAnswer)});

    // The server carries the grab out after all, and the listener's undoing after it: once a later
    // request is answered, the combination is free again.
    other.ungrabServer();
    f.shortcuts->grab(superShiftB, {.signature = 1, .id = 2}, f.record());
    ASSERT_TRUE(f.queue.runUntil([&] { return f.answers.size() == 2; }, patience));
    EXPECT_EQ(f.answers.back().status, GlobalShortcutStatus::success);
    EXPECT_TRUE(other.grab(9, superShift));
    EXPECT_FALSE(other.grab(11, superShift));
}

TEST(X11GlobalShortcutsDisplayTest, AnswersOwedWhenTheHandlerGoesAreNotListeningAndTheirGrabsEnd) {
    Fixture f;
    ASSERT_TRUE(f.listen());
    f.shortcuts->grab(superShiftV, {.signature = 1, .id = 1}, f.record());
    f.shortcuts->removePressHandler();
    f.queue.runUntilIdle();
    EXPECT_EQ(f.answers, std::vector{ShortcutGrabAnswer::failed(GlobalShortcutStatus::notListening)});
    // The connection that may have made the grab is closed, which the server notices in its own time.
    testing::KeyGrabbingClient other;
    EXPECT_TRUE(testing::eventually([&] { return other.grab(9, superShift); }));
    // A new handler is a new connection; the old listener's answer never arrives.
    ASSERT_TRUE(f.listen());
    EXPECT_EQ(f.answers.size(), 1u);
}

}  // namespace
}  // namespace corvale::x11
