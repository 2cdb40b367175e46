/*
 * Runs the clipboard monitor against a live X11 clipboard and a live Wayland one. Shell child
 * processes copy text as another application would, and the monitor's three callbacks append what
 * they report to vectors of the fixture. Time belongs to the test: the poll timer fires when the
 * manual queue is advanced, and deliveries arrive while that queue is pumped, so a test triggers a
 * copy, pumps until a vector fills and then compares. `SetUp` must see the first poll before a
 * test copies anything, because later expectations count from that point.
 */
#include "CorvaleCore/capture/ClipboardMonitor.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ApplicationWindow.h"
#include "tests/support/ClipboardSession.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using namespace std::chrono_literals;

// Measured on the manual queue, so it passes when `advance` is called and not with the wall clock.
constexpr Duration pollInterval{0.5};
// Serves both as the identifier of the ignore rule and as the identity given to the test window;
// the two must agree for the window to count as the ignored application.
constexpr std::string_view vault = "org.corvale.tests.Vault";

using testing::ClipboardBackendUnderTest;

/// The application's monitor of the clipboard of each display protocol, its deliveries, and a way
/// to wait for them.
class ClipboardMonitorDisplayTest : public ::testing::TestWithParam<ClipboardBackendUnderTest> {
protected:
    void SetUp() override {
        if (!testing::ClipboardSession::canRun(GetParam()))
            GTEST_SKIP() << "sway runs as another user, which needs root";
        session.emplace(GetParam());
        auto made = ClipboardMonitor::make(queue, pollInterval, "CLIPBOARD");
        ASSERT_TRUE(made) << made.error().description();
        monitor = *made;
        monitor->setOnClipboardChange([this](const std::optional<std::string>& origin, std::int64_t count) {
            changes.emplace_back(origin, count);
        });
        monitor->setOnCaptureFailure([this](const std::string& message) { failures.push_back(message); });
        monitor->setOnNewContent([this](const std::optional<ClipboardItem>& item) { newContent.push_back(item); });
        monitor->start();
        // The first poll reports the contents that were there before the test. That entry is
        // dropped so the tests see their own changes; `newContent` is not cleared, and the exact
        // comparisons below rely on this poll adding nothing to it.
        ASSERT_TRUE(pollUntil([&] { return !changes.empty(); })) << "the first poll did not learn the origin";
        changes.clear();
    }

    void TearDown() override {
        // Runs even after `SetUp` skipped or failed, when there is no monitor yet. The callbacks
        // hold a plain `this`, and the vectors they fill are destroyed before the monitor, being
        // declared after it, so it is stopped while they still exist.
        if (monitor) monitor->stop();
    }

    /// Lets the poll timer fire and the captures it starts come back until `condition` holds. The
    /// limit only keeps a broken run from hanging.
    bool pollUntil(const std::function<bool()>& condition) {
        // A condition that never holds costs at most 120 rounds of 250 ms, about 30 seconds, while
        // the queue's clock moves on by 60.
        for (int round = 0; round < 120; ++round) {
            queue->advance(pollInterval);
            if (queue->runUntil(condition, 250ms)) return true;
        }
        return false;
    }

    /// Copies `text` with the session's peer, which keeps serving it until the test ends.
    void copyText(std::string_view text) {
        // A failed assertion leaves only this helper, not the calling test, which then goes on to
        // wait for a copy that was never made.
        ASSERT_TRUE(writeFileAtomically(folder / "copied", byteViewOf(text), 0600).has_value());
        // With `sh -c`, the first argument after the script becomes `$0`, so the path is handed
        // over as an argument and not pasted into the command text.
        auto started = ChildProcess::spawn("/bin/sh", {"-c", session->copyFileCommand(), (folder / "copied").string()});
        ASSERT_TRUE(started) << started.error().description();
        // On both display systems the copying client itself serves the data, so its process has to
        // outlive the capture.
        owners.push_back(*std::move(started));
    }

    // Empty until `SetUp` knows the backend can run. Declared first and so destroyed last, after
    // the monitor and the child processes that use the display.
    std::optional<testing::ClipboardSession> session;
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<ClipboardMonitor> monitor;
    testing::TemporaryDirectory folder;
    std::vector<ChildProcess> owners;
    std::vector<std::pair<std::optional<std::string>, std::int64_t>> changes;
    std::vector<std::string> failures;
    // An empty entry is a report too: the clipboard changed, but its contents were not captured.
    std::vector<std::optional<ClipboardItem>> newContent;
};

TEST_P(ClipboardMonitorDisplayTest, CopiesOfAnotherApplicationArriveAsNewContent) {
    for (const std::string_view text : {"first copy", "Zweite Kopie, gr\xC3\xBC\xC3\x9F"}) {
        // Without this, the second copy would find the first one's entry, end its wait at once and
        // compare the wrong text.
        newContent.clear();
        copyText(text);
        ASSERT_TRUE(pollUntil([&] { return !newContent.empty(); })) << text;
        ASSERT_EQ(newContent.size(), 1u);
        ASSERT_TRUE(newContent[0].has_value());
        EXPECT_EQ(newContent[0]->text(), std::string(text));
        EXPECT_FALSE(newContent[0]->isSensitive());
        // The copying command attaches no origin token. `back()` needs the change to have been
        // reported by the time the content arrives.
        EXPECT_EQ(changes.back().first, std::nullopt);
    }
    EXPECT_TRUE(failures.empty());
}

// Copies come faster than the poll timer ever fires, and the main queue is only pumped, never
// advanced: every copy is captured because the clipboard reports it, one capture after the other.
TEST_P(ClipboardMonitorDisplayTest, FiftyCopiesMadeTwentyFiveMillisecondsApartAreAllDelivered) {
#ifdef CORVALE_SANITIZED_BUILD
    GTEST_SKIP() << "a sanitized capture helper needs about 150 ms per read, so it cannot keep up with a copy "
                    "every 25 ms; the normal build runs this test";
#endif
    constexpr int copies = 50;
    // The script receives the number of copies as `$0`, here 50, and pauses 25 ms after each, so
    // the sleeps alone take 1.25 seconds.
    auto copier = ChildProcess::spawn("/bin/sh", {"-c",
                                                  "for i in $(seq 1 \"$0\"); do printf 'copy %d' \"$i\" | " +
                                                      session->copyStandardInputCommand() + "; sleep 0.025; done",
                                                  std::to_string(copies)});
    ASSERT_TRUE(copier) << copier.error().description();
    // The outcome is not checked here: after a time-out the list comparison below fails and shows
    // which copies are missing.
    queue->runUntil([&] { return newContent.size() >= copies; }, 120s);
    (void)copier->waitForExit();

    std::vector<std::string> expected;
    for (int index = 1; index <= copies; ++index)
        expected.push_back("copy " + std::to_string(index));
    std::vector<std::string> delivered;
    // The placeholders keep an empty report and an item without text apart in the failure output.
    for (const auto& item : newContent)
        delivered.push_back(item ? item->text().value_or("<no text>") : "<nothing>");
    EXPECT_EQ(delivered, expected);
    EXPECT_TRUE(failures.empty());
}

TEST_P(ClipboardMonitorDisplayTest, OwnWriteIsRecognisedByItsTokenAndNotCaptured) {
    NewPasteboardItem item;
    ASSERT_TRUE(item.setString("restored from the history", ClipboardItem::utf8TextType));
    ASSERT_TRUE(item.setString("TOKEN-OWN-1", ClipboardItem::originPasteboardType));
    ASSERT_TRUE(testing::writeAndWait(*monitor->pasteboard(), {item}));

    ASSERT_TRUE(pollUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes.back(),
              std::pair(std::optional<std::string>("TOKEN-OWN-1"), monitor->pasteboard()->changeCount()));
    // The application's own write is not passed over in silence: one empty entry must be there as
    // soon as the change is seen, with no further polling.
    ASSERT_EQ(newContent.size(), 1u);
    EXPECT_EQ(newContent[0], std::nullopt);
    EXPECT_TRUE(failures.empty());
}

TEST_P(ClipboardMonitorDisplayTest, IgnoredApplicationInFrontBlocksCaptureWhereTheFrontIsKnown) {
    const IgnoredApplication rule(vault, "Vault");
    monitor->setIgnoredApplications({rule});
    testing::ApplicationWindow window("vault", "Vault", vault);
    ASSERT_TRUE(window.isOpen());
    if (GetParam() == ClipboardBackendUnderTest::wayland) {
        // A window of the X display outside the Wayland session says nothing of its front.
        copyText("copied while the vault is elsewhere");
        ASSERT_TRUE(pollUntil([&] { return !newContent.empty(); }));
        ASSERT_TRUE(newContent.back().has_value());
        EXPECT_EQ(newContent.back()->text(), "copied while the vault is elsewhere");
        EXPECT_EQ(monitor->pauseReason().value(), std::nullopt);
        // Clears the traces of the permitted copy, so the counts at the end cover the blocked one
        // alone in both branches.
        newContent.clear();
        changes.clear();
        // sway names its active window, here one of its Xwayland, by its window class.
        const IgnoredApplication xwaylandRule("Xmessage", "Xmessage");
        monitor->setIgnoredApplications({xwaylandRule});
        // Has to precede the launch: sway runs as another user, while the window is started by the
        // test, which runs as root.
        ASSERT_NO_THROW(session->sway()->admitRootToXwayland());
        // `env` points this one process at sway's Xwayland display and leaves the test's own
        // environment unchanged.
        auto vaultWindow = ChildProcess::spawn("/usr/bin/env", {"DISPLAY=" + session->sway()->xwaylandDisplay(),
                                                                "/usr/bin/xmessage", "a vault in Xwayland"});
        ASSERT_TRUE(vaultWindow) << vaultWindow.error().description();
        owners.push_back(*std::move(vaultWindow));
        // The copy below must wait for the pause; made earlier, it could be captured and arrive as
        // text.
        ASSERT_TRUE(pollUntil([&] { return monitor->pauseReason().value().has_value(); }))
            << "the window in front was not recognised";
        EXPECT_EQ(monitor->pauseReason().value(), CapturePauseReason{xwaylandRule});
    } else {
        ASSERT_TRUE(pollUntil([&] { return monitor->pauseReason().value().has_value(); }))
            << "the window in front was not recognised";
        EXPECT_EQ(monitor->pauseReason().value(), CapturePauseReason{rule});
    }

    copyText("a password copied in the vault");
    ASSERT_TRUE(pollUntil([&] { return !newContent.empty(); }));
    // Comparing the whole list shows that the blocked copy gave one empty entry and that its text
    // never came through.
    EXPECT_EQ(newContent, (std::vector<std::optional<ClipboardItem>>{std::nullopt}));
    // A blocked copy still counts as a change, reported once with the pasteboard's current count.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].second, monitor->pasteboard()->changeCount());
    EXPECT_TRUE(failures.empty());
}

// Runs the four tests once per backend, eight in total, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(EachDisplay, ClipboardMonitorDisplayTest,
                         ::testing::Values(ClipboardBackendUnderTest::x11, ClipboardBackendUnderTest::wayland),
                         testing::backendName);

}  // namespace
}  // namespace corvale
