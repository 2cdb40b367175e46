#include "CorvaleCore/paste/PasteService.h"

#include "CorvaleCore/paste/KeySimulator.h"
#include "CorvaleCore/paste/PasteDefaults.h"
#include "CorvaleCore/platform/VirtualKeyboardFactory.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PasteTarget.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using namespace std::chrono_literals;
using PasteResult = PasteService::PasteResult;
using Representation = ClipboardItem::Representation;

Representation representation(std::string_view type, std::string_view data) {
    return {std::string(type), Bytes(data.begin(), data.end())};
}

/// Runs a program found on the PATH to its end, on the test's display.
testing::ProgramOutcome run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-c", "exec \"$0\" \"$@\""});
    return testing::runToEnd("/bin/sh", arguments);
}

/// The application's paste service on the display, with the application window that receives the
/// pastes in front.
class PasteServiceDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = openWorkspace(*queue);
        ASSERT_TRUE(opened) << opened.error().description();
        workspace = *opened;
        auto made = PasteService::make(queue, "CLIPBOARD", workspace);
        ASSERT_TRUE(made) << made.error().description();
        service = *made;
        target = testing::PasteTarget::start(CORVALE_PASTE_TARGET);
        ASSERT_TRUE(target.has_value());
        application = applicationInFront(target->pid());
        ASSERT_NE(application, nullptr) << "the workspace did not see the test window come to the front";
    }

    void TearDown() override {
        // Leave no key held and the layout as every other test expects it.
        (void)run({"xdotool", "keyup", "shift", "keyup", "alt"});
        (void)run({"setxkbmap", "-layout", "us"});
    }

    /// Runs the main queue on its virtual clock, one retry interval per step, while giving the
    /// workspace's notifications real time to arrive, until `condition` holds. The limit only keeps
    /// a broken run from hanging.
    bool pumpUntil(const std::function<bool()>& condition, int steps = 400) {
        for (int step = 0; step < steps; ++step) {
            if (queue->runUntil(condition, 10ms)) return true;
            queue->advance(PasteDefaults::destinationRetryInterval);
        }
        return condition();
    }

    std::shared_ptr<RunningApplication> applicationInFront(pid_t pid) {
        std::shared_ptr<RunningApplication> front;
        pumpUntil([&] {
            front = workspace->frontmostApplication();
            return front && front->processIdentifier() == pid;
        });
        return front && front->processIdentifier() == pid ? front : nullptr;
    }

    /// Starts pasting `text` into the test window; `result` takes the outcome.
    void startPaste(std::string_view text) {
        result.reset();
        service->paste(
            ClipboardItem(Uuid::random(), Date(), {{{representation(ClipboardItem::utf8TextType, text)}}}, false),
            application, [] { return true; }, nullptr, [this](PasteResult outcome) { result = outcome; });
    }

    /// Copies `item` and waits until the copy ended; whether it is on the clipboard.
    bool copy(const ClipboardItem& item) {
        std::optional<std::optional<std::int64_t>> written;
        service->copyToPasteboard(item, [&](std::optional<std::int64_t> changeCount) { written = changeCount; });
        return pumpUntil([&] { return written.has_value(); }) && written->has_value();
    }

    /// Pastes `text` into the test window and waits for the outcome.
    std::optional<PasteResult> paste(std::string_view text) {
        startPaste(text);
        pumpUntil([&] { return result.has_value(); });
        return result;
    }

    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<PasteService> service;
    std::optional<testing::PasteTarget> target;
    std::shared_ptr<RunningApplication> application;
    std::optional<PasteResult> result;
};

TEST_F(PasteServiceDisplayTest, EveryRepresentationIsReadBackByXclip) {
    const std::string origin(ClipboardItem::originPasteboardType);
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    const ClipboardItem item(Uuid::random(), Date(),
                             {{{representation(ClipboardItem::utf8TextType,
                                               "Gr\xC3\xBC\xC3\x9F"
                                               "e"),
                                representation(ClipboardItem::htmlType, "<b>Gr&uuml;&szlig;e</b>"),
                                representation(ClipboardItem::rtfType, "{\\rtf1 Gr\\'fc\\'dfe}"),
                                representation(ClipboardItem::pngType, png),
                                representation("application/x-corvale-sample", std::string("\0\x01\x02", 3)),
                                representation(origin, "TOKEN-XCLIP")}},
                              {{representation(ClipboardItem::fileUrlType, "file:///tmp/a.txt")}},
                              {{representation(ClipboardItem::fileUrlType, "file:///tmp/b%20c.txt")}}},
                             false);
    ASSERT_TRUE(copy(item));
    EXPECT_EQ(service->publicationVersion("TOKEN-XCLIP"), service->pasteboard()->changeCount());

    const std::pair<std::string, std::string> expected[] = {
        {"UTF8_STRING",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"text/plain;charset=utf-8",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"STRING",
         "Gr\xFC\xDF"
         "e"},
        {"text/html", "<b>Gr&uuml;&szlig;e</b>"},
        {"text/rtf", "{\\rtf1 Gr\\'fc\\'dfe}"},
        {"application/rtf", "{\\rtf1 Gr\\'fc\\'dfe}"},
        {"image/png", png},
        {"application/x-corvale-sample", std::string("\0\x01\x02", 3)},
        {origin, "TOKEN-XCLIP"},
        {"text/uri-list", "file:///tmp/a.txt\r\nfile:///tmp/b%20c.txt\r\n"},
        {"x-special/gnome-copied-files", "copy\nfile:///tmp/a.txt\nfile:///tmp/b%20c.txt"},
    };
    for (const auto& [target, data] : expected) {
        const auto read = run({"xclip", "-o", "-selection", "clipboard", "-t", target});
        EXPECT_EQ(read, (testing::ProgramOutcome{.exitStatus = 0, .output = data, .errors = ""})) << target;
    }
    EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard", "-t", "x-kde-passwordManagerHint"}).exitStatus, 1)
        << "an item that is not sensitive carries no hint";

    const ClipboardItem secret(Uuid::random(), Date(), {{{representation(ClipboardItem::utf8TextType, "hunter2")}}},
                               true);
    ASSERT_TRUE(copy(secret));
    EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard", "-t", "x-kde-passwordManagerHint"}),
              (testing::ProgramOutcome{.exitStatus = 0, .output = "secret", .errors = ""}));
    EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard"}),
              (testing::ProgramOutcome{.exitStatus = 0, .output = "hunter2", .errors = ""}));
    const auto token = run({"xclip", "-o", "-selection", "clipboard", "-t", origin}).output;
    EXPECT_EQ(service->publication()->token, token);
    EXPECT_TRUE(Uuid::parse(token).has_value()) << token;
}

TEST_F(PasteServiceDisplayTest, PasteDeliversTheTextToTheApplicationInFront) {
    EXPECT_EQ(paste("pasted into a real window"), PasteResult::sent);
    EXPECT_EQ(target->nextLine(20s), "pasted pasted into a real window");

    // Again, after another application took the front: the service brings the target back.
    auto other = testing::PasteTarget::start(CORVALE_PASTE_TARGET);
    ASSERT_TRUE(other.has_value());
    ASSERT_NE(applicationInFront(other->pid()), nullptr);
    EXPECT_EQ(paste("and once more"), PasteResult::sent);
    EXPECT_EQ(target->nextLine(20s), "pasted and once more");
    EXPECT_EQ(other->nextLine(200ms), std::nullopt);
}

TEST_F(PasteServiceDisplayTest, PasteFindsVWhereverTheLayoutPutsIt) {
    struct Case {
        const char* layout;
        const char* variant;
    };
    // Dvorak has v where US has "." (and "k" where US has v); in "ru,us" the Cyrillic group in use
    // has no v, and the key of the Latin group pastes.
    for (const Case c : {Case{"us", "dvorak"}, Case{"fr", "bepo"}, Case{"ru,us", ","}}) {
        ASSERT_EQ(run({"setxkbmap", "-layout", c.layout, "-variant", c.variant}).exitStatus, 0) << c.layout;
        const std::string text = std::string("typed on ") + c.layout + " " + c.variant;
        EXPECT_EQ(paste(text), PasteResult::sent) << c.layout;
        EXPECT_EQ(target->nextLine(20s), "pasted " + text) << c.layout;
    }
}

TEST_F(PasteServiceDisplayTest, HeldModifierDelaysTheKeystrokeUntilReleased) {
    ASSERT_EQ(run({"xdotool", "keydown", "shift"}).exitStatus, 0);
    startPaste("later");
    EXPECT_FALSE(pumpUntil([&] { return result.has_value(); }, 20));  // a second of virtual time
    EXPECT_EQ(target->nextLine(100ms), std::nullopt);

    ASSERT_EQ(run({"xdotool", "keyup", "shift"}).exitStatus, 0);
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, PasteResult::sent);
    // Control alone came with the key: the window pasted rather than seeing Shift+Control+V.
    EXPECT_EQ(target->nextLine(20s), "pasted later");
}

TEST_F(PasteServiceDisplayTest, KeystrokeCarriesControlAloneWhateverTheUserHolds) {
    auto keyboard = openVirtualKeyboard();
    ASSERT_TRUE(keyboard) << keyboard.error().description();
    ASSERT_TRUE(
        copy(ClipboardItem(Uuid::random(), Date(), {{{representation(ClipboardItem::utf8TextType, "typed")}}}, false)));
    ASSERT_EQ(run({"xdotool", "keydown", "shift", "keydown", "alt"}).exitStatus, 0);
    EXPECT_EQ((*keyboard)->heldModifiers(), KeyboardModifier::shift | KeyboardModifier::alt);
    EXPECT_EQ((*keyboard)->heldModifierKeys().size(), 2u);

    ASSERT_TRUE(KeySimulator::paste(**keyboard));
    EXPECT_EQ(target->nextLine(20s), "pasted typed");
    // The keys the user holds are held again.
    EXPECT_EQ((*keyboard)->heldModifiers(), KeyboardModifier::shift | KeyboardModifier::alt);
    ASSERT_EQ(run({"xdotool", "keyup", "shift", "keyup", "alt"}).exitStatus, 0);
    EXPECT_EQ((*keyboard)->heldModifiers(), 0u);
}

TEST_F(PasteServiceDisplayTest, PasteAimedAtAWindowThatLostTheFrontIsInterrupted) {
    ASSERT_EQ(run({"xdotool", "keydown", "shift"}).exitStatus, 0);
    startPaste("lost");
    pumpUntil([&] { return result.has_value(); }, 4);  // the target has been seen in front

    auto other = testing::PasteTarget::start(CORVALE_PASTE_TARGET);  // takes the focus
    ASSERT_TRUE(other.has_value());
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, PasteResult::interrupted);
    ASSERT_EQ(run({"xdotool", "keyup", "shift"}).exitStatus, 0);
    EXPECT_EQ(target->nextLine(200ms), std::nullopt);
    EXPECT_EQ(other->nextLine(200ms), std::nullopt);
}

}  // namespace
}  // namespace corvale
