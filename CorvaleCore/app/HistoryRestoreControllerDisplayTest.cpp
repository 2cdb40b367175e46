#include "CorvaleCore/app/HistoryRestoreController.h"

#include "CorvaleCore/paste/PasteService.h"
#include "CorvaleCore/platform/PointerClicksFactory.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/settings/PreferencesFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedRestoreHistory.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace corvale {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = 20s;  // a generous limit for events to travel through the server

std::string clipboardText() {
    const testing::ProgramOutcome outcome = testing::runToEnd("/usr/bin/xclip", {"-o", "-selection", "clipboard"});
    EXPECT_EQ(outcome.exitStatus, 0) << outcome;
    return outcome.output;
}

ClipboardItem textItem(const Uuid& id, std::string_view text, std::string_view token) {
    ClipboardItem::Content content;
    content.representations.push_back({std::string(ClipboardItem::utf8TextType), bytesOf(text)});
    content.representations.push_back({std::string(ClipboardItem::originPasteboardType), bytesOf(token)});
    return ClipboardItem(id, Date{7e8}, {content}, false);
}

/// The restore controller on the display's clipboard with the real click monitor, workspace and
/// paste service, over a history whose loads wait for the test. The clipboard starts with a text
/// of this process's own. The gate's clock stands still at the moment of each restore, so the
/// request never times out however slow the run, while the clicks keep their real times.
class HistoryRestoreControllerDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = openWorkspace(*queue);
        ASSERT_TRUE(opened) << opened.error().description();
        auto service = PasteService::make(queue, "CLIPBOARD", *opened);
        ASSERT_TRUE(service) << service.error().description();
        auto pointer = openPointerClicks(*queue);
        ASSERT_TRUE(pointer) << pointer.error().description();
        clicks = *pointer;
        pasteService = *service;
        HistoryEntry entry;
        entry.id = Uuid::random();
        entry.preview = "restored text";
        history->setEntries({entry});
        controller = HistoryRestoreController::make({
            .store = history,
            .settings = SettingsStore::make(PreferencesFile::open(folder / "preferences.json")),
            .permissions =
                PastePermissionStore::make([] { return true; }, [] { return true; }, [] {}, [] { return true; }),
            .canRestore = [] { return true; },
            .pasteService = historyPasteService(pasteService),
            .pasteboard = pasteService->pasteboard(),
            .workspace = *opened,
            .clicks = clicks,
            .clock = [this] { return clockTime; },
            .alerts =
                [this](const RestoreAlert& alert) {
                    alerts.push_back(alert);
                    return std::size_t{0};
                },
            .ownProcess = ::getpid(),
        });
        controller->start();
        std::optional<std::optional<std::int64_t>> written;
        pasteService->copyToPasteboard(textItem(Uuid::random(), "old text", "old-token"),
                                       [&](std::optional<std::int64_t> changeCount) { written = changeCount; });
        ASSERT_TRUE(queue->runUntil([&] { return written.has_value(); }, patience));
        ASSERT_TRUE(*written);
        ASSERT_EQ(clipboardText(), "old text");
    }

    /// Chooses the entry in the menu, without pasting; its load waits.
    void chooseEntry() {
        clockTime = RestoreRequestGate::systemUptime();
        controller->restore(history->entries()[0], nullptr, false, std::nullopt);
        ASSERT_EQ(history->loads.size(), 1u);
    }

    void finishLoad() {
        ASSERT_TRUE(history->finishLoad(textItem(history->entries()[0].id, "restored text", "restored-token")));
    }

    testing::TemporaryDirectory folder;
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<PasteService> pasteService;
    std::shared_ptr<PointerClicks> clicks;
    std::shared_ptr<testing::ScriptedRestoreHistory> history = std::make_shared<testing::ScriptedRestoreHistory>();
    double clockTime = 0;
    std::vector<RestoreAlert> alerts;
    std::shared_ptr<HistoryRestoreController> controller;
};

TEST_F(HistoryRestoreControllerDisplayTest, AClickBeforeTheLoadFinishesWritesNothing) {
    chooseEntry();
    // The controller observes first, so once this observer has the click, the controller has it.
    bool clicked = false;
    const Subscription observation = clicks->observeClicks([&](const PointerClick&) { clicked = true; });
    ASSERT_EQ(testing::runToEnd("/usr/bin/xdotool", {"click", "1"}).exitStatus, 0);
    ASSERT_TRUE(queue->runUntil([&] { return clicked; }, patience));
    finishLoad();
    EXPECT_EQ(clipboardText(), "old text");
    EXPECT_EQ(history->released, std::vector<std::string>{"restored-token"});
    EXPECT_TRUE(history->published.empty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(HistoryRestoreControllerDisplayTest, WithoutAClickTheEntryIsWritten) {
    chooseEntry();
    finishLoad();
    // The write ends on the clipboard's own thread; the controller publishes once it has.
    ASSERT_TRUE(queue->runUntil([&] { return !history->published.empty(); }, patience));
    EXPECT_EQ(clipboardText(), "restored text");
    ASSERT_EQ(history->published.size(), 1u);
    EXPECT_EQ(history->published[0].first, std::optional<std::string>("restored-token"));
    EXPECT_EQ(pasteService->publicationVersion("restored-token"), history->published[0].second);
    EXPECT_TRUE(history->released.empty());
}

}  // namespace
}  // namespace corvale
