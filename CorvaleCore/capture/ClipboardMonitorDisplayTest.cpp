#include "CorvaleCore/capture/ClipboardMonitor.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace corvale {
namespace {

using namespace std::chrono_literals;

constexpr Duration pollInterval{0.5};
constexpr std::string_view vault = "org.corvale.tests.Vault";

/// The application's monitor of the X11 clipboard, its deliveries, and a way to wait for them.
class ClipboardMonitorDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = ClipboardMonitor::make(queue, pollInterval, "CLIPBOARD");
        ASSERT_TRUE(made) << made.error().description();
        monitor = *made;
        monitor->setOnClipboardChange([this](const std::optional<std::string>& origin, std::int64_t count) {
            changes.emplace_back(origin, count);
        });
        monitor->setOnCaptureFailure([this](const std::string& message) { failures.push_back(message); });
        monitor->setOnNewContent([this](const std::optional<ClipboardItem>& item) { newContent.push_back(item); });
        monitor->start();
        ASSERT_TRUE(pollUntil([&] { return !changes.empty(); })) << "the first poll did not learn the origin";
        changes.clear();
    }

    void TearDown() override { monitor->stop(); }

    /// Lets the poll timer fire and the captures it starts come back until `condition` holds. The
    /// limit only keeps a broken run from hanging.
    bool pollUntil(const std::function<bool()>& condition) {
        for (int round = 0; round < 120; ++round) {
            queue->advance(pollInterval);
            if (queue->runUntil(condition, 250ms)) return true;
        }
        return false;
    }

    /// Copies `text` with xclip, which keeps serving it until the test ends.
    void copyWithXclip(std::string_view text) {
        ASSERT_TRUE(writeFileAtomically(folder / "copied", byteViewOf(text), 0600).has_value());
        auto started = ChildProcess::spawn(
            "/bin/sh", {"-c", "exec xclip -quiet -selection clipboard -i \"$0\"", (folder / "copied").string()});
        ASSERT_TRUE(started) << started.error().description();
        owners.push_back(*std::move(started));
    }

    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<ClipboardMonitor> monitor;
    testing::TemporaryDirectory folder;
    std::vector<ChildProcess> owners;
    std::vector<std::pair<std::optional<std::string>, std::int64_t>> changes;
    std::vector<std::string> failures;
    std::vector<std::optional<ClipboardItem>> newContent;
};

TEST_F(ClipboardMonitorDisplayTest, CopiesOfAnotherApplicationArriveAsNewContent) {
    for (const std::string_view text : {"first copy", "Zweite Kopie, gr\xC3\xBC\xC3\x9F"}) {
        newContent.clear();
        copyWithXclip(text);
        ASSERT_TRUE(pollUntil([&] { return !newContent.empty(); })) << text;
        ASSERT_EQ(newContent.size(), 1u);
        ASSERT_TRUE(newContent[0].has_value());
        EXPECT_EQ(newContent[0]->text(), std::string(text));
        EXPECT_FALSE(newContent[0]->isSensitive());
        EXPECT_EQ(changes.back().first, std::nullopt);
    }
    EXPECT_TRUE(failures.empty());
}

// Copies come faster than the poll timer ever fires, and the main queue is only pumped, never
// advanced: every copy is captured because the clipboard reports it, one capture after the other.
TEST_F(ClipboardMonitorDisplayTest, FiftyCopiesMadeTwentyFiveMillisecondsApartAreAllDelivered) {
#ifdef CORVALE_SANITIZED_BUILD
    GTEST_SKIP() << "a sanitized capture helper needs about 150 ms per read, so it cannot keep up with a copy "
                    "every 25 ms; the normal build runs this test";
#endif
    constexpr int copies = 50;
    auto copier = ChildProcess::spawn(
        "/bin/sh", {"-c",
                    "for i in $(seq 1 \"$0\"); do printf 'copy %d' \"$i\" | xclip -selection clipboard -i; "
                    "sleep 0.025; done",
                    std::to_string(copies)});
    ASSERT_TRUE(copier) << copier.error().description();
    queue->runUntil([&] { return newContent.size() >= copies; }, 120s);
    (void)copier->waitForExit();

    std::vector<std::string> expected;
    for (int index = 1; index <= copies; ++index)
        expected.push_back("copy " + std::to_string(index));
    std::vector<std::string> delivered;
    for (const auto& item : newContent)
        delivered.push_back(item ? item->text().value_or("<no text>") : "<nothing>");
    EXPECT_EQ(delivered, expected);
    EXPECT_TRUE(failures.empty());
}

TEST_F(ClipboardMonitorDisplayTest, OwnWriteIsRecognisedByItsTokenAndNotCaptured) {
    NewPasteboardItem item;
    ASSERT_TRUE(item.setString("restored from the history", ClipboardItem::utf8TextType));
    ASSERT_TRUE(item.setString("TOKEN-OWN-1", ClipboardItem::originPasteboardType));
    ASSERT_TRUE(monitor->pasteboard()->writeObjects({item}));

    ASSERT_TRUE(pollUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes.back(),
              std::pair(std::optional<std::string>("TOKEN-OWN-1"), monitor->pasteboard()->changeCount()));
    ASSERT_EQ(newContent.size(), 1u);
    EXPECT_EQ(newContent[0], std::nullopt);
    EXPECT_TRUE(failures.empty());
}

/// A top-level window of an application, as a toolkit would make it, given the input focus.
class ApplicationWindow {
public:
    ApplicationWindow(std::string_view wmInstance, std::string_view wmClass, std::string_view gtkApplicationId)
        : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        std::string classes = std::string(wmInstance) + '\0' + std::string(wmClass) + '\0';
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(classes.size()), classes.data());
        const xcb_atom_t gtkId = atom("_GTK_APPLICATION_ID");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, gtkId, utf8, 8,
                            static_cast<std::uint32_t>(gtkApplicationId.size()), gtkApplicationId.data());
        xcb_map_window(connection_, window_);
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~ApplicationWindow() { xcb_disconnect(connection_); }
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    [[nodiscard]] bool isOpen() const { return window_ != XCB_WINDOW_NONE; }

private:
    xcb_atom_t atom(std::string_view name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    xcb_connection_t* connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

TEST_F(ClipboardMonitorDisplayTest, IgnoredApplicationInFrontBlocksCapture) {
    const IgnoredApplication rule(vault, "Vault");
    monitor->setIgnoredApplications({rule});
    ApplicationWindow window("vault", "Vault", vault);
    ASSERT_TRUE(window.isOpen());
    ASSERT_TRUE(pollUntil([&] { return monitor->pauseReason().value().has_value(); }))
        << "the window in front was not recognised";
    EXPECT_EQ(monitor->pauseReason().value(), CapturePauseReason{rule});

    copyWithXclip("a password copied in the vault");
    ASSERT_TRUE(pollUntil([&] { return !newContent.empty(); }));
    EXPECT_EQ(newContent, (std::vector<std::optional<ClipboardItem>>{std::nullopt}));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].second, monitor->pasteboard()->changeCount());
    EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace corvale
