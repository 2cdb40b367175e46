// The application's main thread never waits for the display. With the workspace, the global
// shortcuts and the clipboard open as the application opens them, the X server is stopped with
// SIGSTOP for three seconds. Meanwhile the main queue runs as the application's event loop does, by
// the real clock, and a 100 ms timer on it keeps firing on time while its ticks ask what the
// application asks: the front application, a shortcut registered and released, a restore writing
// the clipboard, and the clipboard monitor polling. Once the server goes on, everything asked
// completes on the main queue, once.
#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/paste/PasteService.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/shortcuts/HotKeyManager.h"
#include "CorvaleCore/shortcuts/ShortcutDefaults.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/StoppedProcess.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace corvale {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto patience = 20s;  // a generous limit, only so that a broken run ends
constexpr auto stopTime = 3s;
constexpr auto tick = 100ms;

ClipboardItem textItem(const std::string& text) {
    return ClipboardItem(Uuid::random(), Date::now(),
                         {{{{std::string(ClipboardItem::utf8TextType), Bytes(text.begin(), text.end())}}}}, false);
}

/// What the ticks asked that completes later, and how often it completed.
struct Requests {
    int registrationsAsked = 0;
    int registrationsAnswered = 0;
    int writesAsked = 0;
    int writesAnswered = 0;

    [[nodiscard]] bool allAnswered() const {
        return registrationsAnswered == registrationsAsked && writesAnswered == writesAsked;
    }
};

TEST(StoppedDisplayServerDisplayTest, TheMainQueueKeepsTurningWhileTheServerIsStopped) {
    testing::XvfbServer server;  // a server of its own, to stop
    const testing::ScopedEnvironmentVariable display("DISPLAY", server.display());
    const auto queue = std::make_shared<ManualMainQueue>();
    auto workspace = openWorkspace(*queue);
    ASSERT_TRUE(workspace) << workspace.error().description();
    auto paste = PasteService::make(queue, "CLIPBOARD", *workspace);
    ASSERT_TRUE(paste) << paste.error().description();
    auto monitor = ClipboardMonitor::make(queue, 0.5s, "CLIPBOARD", *workspace);
    ASSERT_TRUE(monitor) << monitor.error().description();
    const std::shared_ptr<HotKeyManager> hotKeys = HotKeyManager::make(*queue);

    // Everything works before the server stops: the clipboard is the application's, a shortcut is
    // registered and the monitor has learnt what the clipboard holds.
    Requests requests;
    const auto write = [&](const std::string& text) {
        ++requests.writesAsked;
        (*paste)->copyToPasteboard(textItem(text), [&](std::optional<std::int64_t>) { ++requests.writesAnswered; });
    };
    const auto registerMenuShortcut = [&] {
        ++requests.registrationsAsked;
        hotKeys->registerHotKey(
            1, ShortcutDefaults::menuHotKey(), [] {},
            [&](const HotKeyResult<void>&) { ++requests.registrationsAnswered; });
    };
    write("before the stop");
    registerMenuShortcut();
    (*monitor)->start();
    ASSERT_TRUE(queue->runUntil([&] { return requests.allAnswered(); }, patience));

    testing::StoppedProcess stoppedServer(server.pid(), patience);
    ASSERT_TRUE(stoppedServer.stopped());
    std::vector<Clock::time_point> fired;
    int ticks = 0;
    const Subscription timer = queue->scheduleRepeating(tick, [&] {
        fired.push_back(Clock::now());
        switch (ticks++ % 10) {
            case 0:
                write("written while the server is stopped " + std::to_string(ticks));
                break;
            case 3:
                hotKeys->unregister(1);
                break;
            case 6:
                registerMenuShortcut();
                break;
            default:
                (void)(*workspace)->frontmostApplication();
                break;
        }
    });
    // The main loop: whatever is due by the real clock runs, as in the application's event loop.
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    while (Clock::now() - start < stopTime) {
        std::this_thread::sleep_for(10ms);
        const Clock::time_point now = Clock::now();
        queue->advance(now - last);
        last = now;
    }
    stoppedServer.resume();
    EXPECT_FALSE(stoppedServer.resumedByWatchdog()) << "the main thread waited for the stopped server";

    ASSERT_GE(fired.size(), 2u);
    Clock::duration longestGap{0};
    for (std::size_t index = 1; index < fired.size(); ++index)
        longestGap = std::max(longestGap, fired[index] - fired[index - 1]);
    // Ten ticks: a main thread that waited for the server (a time-out of a second or more) misses
    // them; an ordinary scheduling delay of a busy machine does not.
    EXPECT_LT(longestGap, 10 * tick) << "the timer stood still for "
                                     << std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count()
                                     << " ms while the server was stopped";
    EXPECT_GE(fired.size(), std::size_t(stopTime / tick / 2));

    EXPECT_TRUE(queue->runUntil([&] { return requests.allAnswered(); }, patience))
        << requests.registrationsAnswered << " of " << requests.registrationsAsked << " registrations and "
        << requests.writesAnswered << " of " << requests.writesAsked << " writes answered";
    queue->runUntilIdle();
    EXPECT_EQ(requests.registrationsAnswered, requests.registrationsAsked);
    EXPECT_EQ(requests.writesAnswered, requests.writesAsked);
    (*monitor)->stop();
}

}  // namespace
}  // namespace corvale
