/*
 * Drives the shortcuts with DISPLAY unset, so that connecting fails and no X server is needed. One
 * manual queue is both the main queue and the source of the listener's runner, so answers come
 * only when the test runs it. The test passes through the states before, during and after the
 * failed connection.
 */
#include "CorvaleCore/platform/x11/X11GlobalShortcuts.h"

#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace corvale::x11 {
namespace {

constexpr KeyCombination superShiftV{.keyCode = 9, .modifiers = 0x100 | 0x200};

TEST(X11GlobalShortcutsTest, WithoutADisplayEveryRequestIsAnsweredOnceOnTheMainQueue) {
    const testing::ScopedEnvironmentVariable noDisplay("DISPLAY", std::nullopt);
    ManualMainQueue queue;
    const auto shortcuts = X11GlobalShortcuts::make(queue, queue.taskRunners());
    std::vector<std::int32_t> statuses;
    const auto record = [&](std::int32_t status) { statuses.push_back(status); };

    // Before a handler is installed nothing is listening.
    shortcuts->grab(superShiftV, {}, [&](const ShortcutGrabAnswer& answer) { record(answer.status); });
    shortcuts->release(1, record);
    // The failure is known at once, yet the answers must wait for the queue.
    EXPECT_TRUE(statuses.empty());
    queue.runUntilIdle();
    EXPECT_EQ(statuses, (std::vector{GlobalShortcutStatus::notListening, GlobalShortcutStatus::notListening}));

    // Connecting fails on the listener's runner; what was asked meanwhile fails with it.
    statuses.clear();
    int presses = 0;
    shortcuts->installPressHandler([&](ShortcutEventId) { ++presses; }, record);
    shortcuts->grab(superShiftV, {}, [&](const ShortcutGrabAnswer& answer) { record(answer.status); });
    EXPECT_TRUE(statuses.empty());
    queue.runUntilIdle();
    // One answer is the installation's and one the grab's; a third would mean that a request was
    // answered twice.
    EXPECT_EQ(statuses,
              (std::vector{GlobalShortcutStatus::displayUnavailable, GlobalShortcutStatus::displayUnavailable}));
    EXPECT_EQ(queue.scheduledCount(), 0u);

    // The handler went with the failed connection.
    statuses.clear();
    // Answered as before any installation, which shows that the failed listener was dropped.
    shortcuts->release(1, record);
    queue.runUntilIdle();
    EXPECT_EQ(statuses, std::vector{GlobalShortcutStatus::notListening});
    EXPECT_EQ(presses, 0);
}

}  // namespace
}  // namespace corvale::x11
