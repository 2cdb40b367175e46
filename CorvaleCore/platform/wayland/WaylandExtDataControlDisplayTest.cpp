// The Wayland clipboard over the standard data-control protocol, which no compositor of this system
// offers: against the tests' own compositor, whose other clients are the pasteboard peer (speaking
// the protocol through the same pasteboard) and whose own sources misbehave on command.
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/ClipboardBackend.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/platform/wayland/WaylandCompositor.h"
#include "CorvaleCore/runtime/Base64.h"
#include "tests/support/CaptureHelperReads.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/TestCompositor.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using Representations = std::vector<ClipboardItem::Representation>;

// Runs each test inside a compositor of its own and gives it the clipboard as Corvale sees it.
// Changes made by other clients show up asynchronously, so the tests note a change count, cause
// the change and wait for the count to rise.
class WaylandExtDataControlDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        compositor_.enter();
        // Without this check the tests could pass against another backend and say nothing about
        // Wayland.
        ASSERT_EQ(clipboardBackend().backend, ClipboardBackend::wayland);
    }

    static std::shared_ptr<Pasteboard> clipboard() {
        auto board = openPasteboard("CLIPBOARD");
        EXPECT_TRUE(board.has_value()) << (board ? "" : board.error().description());
        return *board;
    }

    /// The pasteboard peer serving one item of `representations` until the test ends; returns once
    /// the selection is its own.
    void serveWithPeer(const Representations& representations) {
        // The peer takes pairs of type and data after the pasteboard's name, such as "serve
        // CLIPBOARD public.html <p>x</p>".
        std::vector<std::string> arguments{"serve", "CLIPBOARD"};
        for (const auto& representation : representations) {
            arguments.push_back(representation.type);
            arguments.push_back(stringOf(representation.data));
        }
        // Read before the peer starts: read afterwards, it could already include the peer's
        // change, and the wait below would never see a rise.
        const std::int64_t before = clipboard()->changeCount();
        auto peer = ChildProcess::spawn(CORVALE_PASTEBOARD_PEER, arguments);
        ASSERT_TRUE(peer) << peer.error().description();
        peers_.push_back(*std::move(peer));
        ASSERT_TRUE(testing::eventually([&] { return clipboard()->changeCount() > before; }));
    }

    testing::TestCompositor compositor_;
    // Declared after the compositor and so destroyed before it.
    std::vector<ChildProcess> peers_;
};

TEST_F(WaylandExtDataControlDisplayTest, TheStandardProtocolIsChosenWhereItIsOffered) {
    // The choice is made from what the running compositor really advertises, not from a list
    // written by hand.
    const auto globals = wayland::compositorGlobals();
    ASSERT_TRUE(globals) << globals.error().description();
    const auto choice = wayland::chooseDataControl(*globals);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->protocol, wayland::DataControlChoice::Protocol::ext);
    EXPECT_TRUE(choice->offersPrimarySelection);
}

TEST_F(WaylandExtDataControlDisplayTest, CapturesWhatAnotherClientServesByteForByte) {
    // A character of two bytes and a final line break would show a conversion or a trimming on the
    // way.
    const Representations text{{"public.utf8-plain-text", bytesOf("caf\xC3\xA9, line two\n")}};
    const Representations html{{"public.html", bytesOf("<p>caf\xC3\xA9</p>")},
                               {"public.utf8-plain-text", bytesOf("caf\xC3\xA9")}};
    for (const Representations& served : {text, html}) {
        // A fatal failure in a helper only leaves the helper; the wrapper makes it end the test as
        // well.
        ASSERT_NO_FATAL_FAILURE(serveWithPeer(served));
        const auto result = testing::readClipboardThroughHelper();
        ASSERT_TRUE(result) << result.error().description();
        ASSERT_TRUE(result->item);
        // Exactly one item, with its representations in the order they were served.
        EXPECT_EQ(testing::representationsOf(*result->item), std::vector<Representations>{served});
    }
    // The compositor's own source, one MIME type.
    compositor_.command("serve from the compositor");
    const auto result = testing::readClipboardThroughHelper();
    ASSERT_TRUE(result) << result.error().description();
    ASSERT_TRUE(result->item);
    EXPECT_EQ(result->item->text(), "from the compositor");
}

TEST_F(WaylandExtDataControlDisplayTest, ThePrimarySelectionIsAPasteboardOfItsOwn) {
    auto primary = openPasteboard("PRIMARY");
    ASSERT_TRUE(primary) << primary.error().description();
    // Both counts are taken before the command, so that a change to the wrong pasteboard shows as
    // well as a missing one.
    const std::int64_t clipboardCount = clipboard()->changeCount();
    const std::int64_t before = (*primary)->changeCount();
    compositor_.command("serve-primary selected with the mouse");
    ASSERT_TRUE(testing::eventually([&] { return (*primary)->changeCount() > before; }));
    EXPECT_EQ((*primary)->stringForType(ClipboardItem::utf8TextType), "selected with the mouse");
    EXPECT_EQ(clipboard()->changeCount(), clipboardCount) << "the clipboard did not change";

    ASSERT_TRUE(testing::writeTextAndWait(**primary, "set by Corvale"));
    // Read by another process, so that the text must really pass through the compositor. The peer
    // prints data as base64.
    const auto read = testing::runToEnd(CORVALE_PASTEBOARD_PEER, {"read", "PRIMARY"});
    EXPECT_NE(read.output.find(base64Encode(bytesOf("set by Corvale"))), std::string::npos) << read;
    EXPECT_EQ(clipboard()->changeCount(), clipboardCount);
}

TEST_F(WaylandExtDataControlDisplayTest, AnotherClientReadsBackWhatCorvaleWrites) {
    // Two types in one item: both must come back, each with its own data.
    NewPasteboardItem item;
    ASSERT_TRUE(item.setString("written by Corvale", ClipboardItem::utf8TextType));
    ASSERT_TRUE(item.setString("<b>written</b>", ClipboardItem::htmlType));
    ASSERT_TRUE(testing::writeAndWait(*clipboard(), {item}));
    const auto read = testing::runToEnd(CORVALE_PASTEBOARD_PEER, {"read", "CLIPBOARD"});
    ASSERT_EQ(read.exitStatus, 0) << read;
    EXPECT_NE(read.output.find("public.utf8-plain-text " + base64Encode(bytesOf("written by Corvale"))),
              std::string::npos)
        << read.output;
    EXPECT_NE(read.output.find("public.html " + base64Encode(bytesOf("<b>written</b>"))), std::string::npos)
        << read.output;
}

TEST_F(WaylandExtDataControlDisplayTest, HostileSourcesAreContainedWithinTheHelpersLimits) {
    // Three outcomes are told apart: the read fails; it succeeds with a rejection; or it succeeds
    // with neither rejection nor item. The "silent" row, with both flags false, expects the last.
    struct HostileCase {
        const char* mode;
        bool readFails;  // the selection changed during the read
        bool rejected;   // too large
    };
    const HostileCase cases[] = {
        // Each of its two types waits out its progress limit; nothing is read.
        {"silent", false, false},
        {"endless", false, true},
        // The source goes away in the middle and closes the pipe: what came is no copy.
        {"early-close", true, false},
        {"replace-during-read", true, false},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.mode);
        // Taken anew for each mode, since the honest source of the round before has raised it.
        const std::int64_t before = clipboard()->changeCount();
        compositor_.command(std::string("hostile ") + c.mode);
        // The read must not start before the hostile source has the selection, or it would get the
        // earlier content.
        ASSERT_TRUE(testing::eventually([&] { return clipboard()->changeCount() > before; }));
        const auto result = testing::readClipboardThroughHelper(false, 4'000'000);
        if (c.readFails) {
            EXPECT_FALSE(result.has_value());
        } else {
            ASSERT_TRUE(result) << result.error().description();
            EXPECT_EQ(result->rejection.has_value(), c.rejected);
            // Holds for "silent" and "endless" alike: no part of the data may come out as an item.
            EXPECT_FALSE(result->item.has_value());
        }
        // The clipboard reads as before once an honest source has it.
        compositor_.command("serve honest again");
        // Runs after the failed reads too, so each mode has to leave a working clipboard to the
        // next.
        EXPECT_TRUE(testing::eventually([&] {
            return clipboard()->stringForType(ClipboardItem::utf8TextType) ==
                   std::optional<std::string>("honest again");
        }));
    }
}

TEST_F(WaylandExtDataControlDisplayTest, ADeviceThatIsFinishedAnswersNothingAndFailsItsWrites) {
    compositor_.command("serve before the end");
    // Shows that the device worked before it was finished; otherwise the empty answer below would
    // prove nothing.
    ASSERT_TRUE(testing::eventually([&] {
        return clipboard()->stringForType(ClipboardItem::utf8TextType) == std::optional<std::string>("before the end");
    }));
    compositor_.command("finish");
    // Either an error or an empty list will do: what matters is that the old text is no longer
    // given.
    EXPECT_TRUE(testing::eventually(
        [&] { return !clipboard()->pasteboardItems().has_value() || clipboard()->pasteboardItems()->empty(); }));
    // No value is how a failed write reports itself; a write that went through would give one.
    EXPECT_EQ(testing::writeTextAndWait(*clipboard(), "after the end"), std::nullopt);
}

}  // namespace
}  // namespace corvale
