/*
 * Checks that a file pasteboard works between processes, by running a separate peer program on the
 * same folder. Each test opens a pasteboard by its "file:" name in a fresh temporary folder. Data
 * is passed in both directions, then three processes write at once to show that the lock keeps
 * every change.
 */
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/Base64.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using testing::runToEnd;

std::string peer() { return CORVALE_PASTEBOARD_PEER; }

std::string base64(std::string_view text) { return base64Encode(byteViewOf(text)); }

TEST(FilePasteboardProcessTest, AnotherProcessReadsWhatThisOneWrote) {
    testing::TemporaryDirectory folder;
    const std::string name = "file:" + (folder / "pasteboard").string();
    const auto pasteboard = *openPasteboard(name);
    NewPasteboardItem text;
    ASSERT_TRUE(text.setString("hello", "public.utf8-plain-text"));
    // A type without data must survive the trip too: the peer is expected to print its name and a
    // space, with nothing after them.
    ASSERT_TRUE(text.setData({}, "org.nspasteboard.ConcealedType"));
    NewPasteboardItem file;
    ASSERT_TRUE(file.setString("file:///tmp/a b", "public.file-url"));
    ASSERT_TRUE(testing::writeAndWait(*pasteboard, {text, file}));

    const auto read = runToEnd(peer(), {"read", name});
    EXPECT_EQ(read.exitStatus, 0);
    // The expected text also fixes the order of items and types, which must be the order in which
    // they were added.
    EXPECT_EQ(read.output, "count " + std::to_string(pasteboard->changeCount()) + "\nitem\npublic.utf8-plain-text " +
                               base64("hello") + "\norg.nspasteboard.ConcealedType \nitem\npublic.file-url " +
                               base64("file:///tmp/a b") + "\n");
}

TEST(FilePasteboardProcessTest, ThisProcessSeesAnotherProcessWrite) {
    testing::TemporaryDirectory folder;
    const std::string name = "file:" + (folder / "pasteboard").string();
    const auto pasteboard = *openPasteboard(name);
    const std::int64_t before = pasteboard->changeCount();

    EXPECT_EQ(runToEnd(peer(), {"write", name, "public.utf8-plain-text", "from peer", "public.html", "<i>"}).exitStatus,
              0);
    EXPECT_NE(pasteboard->changeCount(), before);
    EXPECT_EQ(pasteboard->stringForType("public.utf8-plain-text"), "from peer");
    EXPECT_EQ(pasteboard->stringForType("public.html"), "<i>");
}

TEST(FilePasteboardProcessTest, ConcurrentWritersLoseNoChange) {
    testing::TemporaryDirectory folder;
    const std::string name = "file:" + (folder / "pasteboard").string();
    const auto pasteboard = *openPasteboard(name);
    // This first write brings the count of the new folder from 0 to 1.
    ASSERT_TRUE(testing::writeAndWait(*pasteboard, {}));
    const std::int64_t before = pasteboard->changeCount();
    constexpr int changesPerWriter = 40;

    // Both peers are started before this process begins its own writes, so that three writers can
    // compete for the lock.
    auto first = ChildProcess::spawn(peer(), {"clear", name, std::to_string(changesPerWriter)});
    auto second = ChildProcess::spawn(peer(), {"clear", name, std::to_string(changesPerWriter)});
    ASSERT_TRUE(first && second);
    for (int change = 0; change < changesPerWriter; ++change)
        ASSERT_TRUE(testing::writeAndWait(*pasteboard, {}));
    EXPECT_EQ(first->waitForExit(), 0);
    EXPECT_EQ(second->waitForExit(), 0);

    // Three writers with 40 changes each add 120, so the count goes from 1 to 121. Two writers
    // that took the same count would leave it lower.
    EXPECT_EQ(pasteboard->changeCount(), before + 3 * changesPerWriter);
    // Expects a list that is present but empty; nullopt would mean that the read failed.
    EXPECT_EQ(pasteboard->pasteboardItems(), std::vector<std::shared_ptr<const PasteboardItem>>{});
}

TEST(FilePasteboardProcessTest, PeerRefusesUnknownNames) {
    // "general" lacks the "file:" prefix that the other tests use.
    EXPECT_EQ(runToEnd(peer(), {"read", "general"}).exitStatus, 2);
}

}  // namespace
}  // namespace corvale
