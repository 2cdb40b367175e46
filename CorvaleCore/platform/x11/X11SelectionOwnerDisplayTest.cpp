/*
 * Drives an X11 pasteboard from outside, with real programs reading CLIPBOARD, to check that it
 * keeps serving and lets go promptly. Two of the tests start from a clipboard already under a
 * flood of requests and measure what a reader, a new write or the release of the board goes
 * through meanwhile. The third has no flood and follows resident memory while one large text is
 * written, read under several targets and lost to another client. Helpers report failures with
 * EXPECT and return null or empty values, so each test asserts on those before going on.
 */
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/x11/X11Pasteboard.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HostileReader.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/SampleText.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

namespace corvale::x11 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// Bounds that only prove that something ended: a wedged owner took minutes.
constexpr auto promptly = 5s;
// Text rather than a number because it is passed on as a command-line argument.
constexpr const char* readerTimeoutSeconds = "20";

// Returns null when opening fails, since an ASSERT cannot leave a function that returns a value;
// callers must check before use.
std::shared_ptr<X11Pasteboard> privateClipboard() {
    auto board = X11Pasteboard::open("CLIPBOARD", 0);
    EXPECT_TRUE(board.has_value()) << (board ? "" : board.error().description());
    return board ? *board : nullptr;
}

NewPasteboardItem textItem(std::string text) {
    NewPasteboardItem item;
    EXPECT_TRUE(item.setData(bytesOf(text), ClipboardItem::utf8TextType));
    return item;
}

/// Reads `target` of CLIPBOARD with a peer program; a reader that gets nothing within its timeout
/// exits with status 124.
testing::ProgramOutcome readWith(std::vector<std::string> command) {
    // With `sh -c`, the first argument after the script becomes `$0` and the rest `$@`, so `xclip
    // -o` runs as `timeout 20 xclip -o`. The quotes keep a target such as
    // `text/plain;charset=utf-8` in one piece.
    command.insert(command.begin(), {"-c", "exec timeout \"$0\" \"$@\"", readerTimeoutSeconds});
    return testing::runToEnd("/bin/sh", command);
}

std::vector<std::string> xclipReading(std::string target) {
    return {"xclip", "-o", "-selection", "clipboard", "-t", std::move(target)};
}

template <typename Action>
Clock::duration timed(Action&& action) {
    const auto start = Clock::now();
    action();
    return Clock::now() - start;
}

std::string inMilliseconds(Clock::duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()) + " ms";
}

/// A private clipboard that serves a text whose every target goes out through INCR, flooded for two
/// seconds by a hostile reader from many windows and properties that never takes a chunk. Returns
/// one second into the flood, so that a backlog of requests has built up.
struct FloodedClipboard {
    std::shared_ptr<X11Pasteboard> board;
    std::string text;
    // Empty when the board did not open or the flood did not start.
    std::optional<ChildProcess> flood;
};

FloodedClipboard floodedClipboard() {
    FloodedClipboard flooded{privateClipboard(), testing::numberedLines(4'000'000), std::nullopt};
    if (!flooded.board) return flooded;
    EXPECT_TRUE(testing::writeAndWait(*flooded.board, {textItem(flooded.text)}));
    flooded.flood = testing::startFlood(CORVALE_HOSTILE_READER, "2",
                                        {"UTF8_STRING", "TARGETS", "text/plain;charset=utf-8", "TEXT", "STRING"});
    EXPECT_TRUE(flooded.flood.has_value());
    // The flood lasts two seconds, so about one second of it is left for whatever the caller does
    // next.
    std::this_thread::sleep_for(1s);
    return flooded;
}

TEST(X11SelectionOwnerDisplayTest, RealReadersGetTheirDataWhileAHostileReaderFloodsTheOwner) {
    FloodedClipboard flooded = floodedClipboard();
    ASSERT_TRUE(flooded.board && flooded.flood);

    testing::ProgramOutcome xclip;
    const auto xclipTime = timed([&] { xclip = readWith(xclipReading("UTF8_STRING")); });
    EXPECT_EQ(xclip.exitStatus, 0);
    // Compared inside EXPECT_TRUE so that a mismatch prints a size instead of megabytes of text.
    EXPECT_TRUE(xclip.output == flooded.text) << xclip.output.size() << " bytes";
    testing::ProgramOutcome xsel;
    // No target is named here, so xsel's own choice of target is covered too.
    const auto xselTime = timed([&] { xsel = readWith({"xsel", "-b", "-o"}); });
    EXPECT_EQ(xsel.exitStatus, 0);
    EXPECT_TRUE(xsel.output == flooded.text) << xsel.output.size() << " bytes";

    std::cout << "During the flood: xclip " << inMilliseconds(xclipTime) << ", xsel " << inMilliseconds(xselTime)
              << "; the flood: " << testing::floodedRequests(*flooded.flood) << "\n";
}

TEST(X11SelectionOwnerDisplayTest, AFloodedOwnerStepsAsideAtOnce) {
    const std::string next = "after the flood";
    struct Case {
        const char* name;
        // Takes the pointer by reference so that a case can reset the caller's own handle; the
        // check after the timing relies on seeing it null.
        std::function<void(std::shared_ptr<X11Pasteboard>&)> stepAside;
    };
    const Case cases[] = {
        {"the next write", [&](auto& board) { EXPECT_TRUE(testing::writeAndWait(*board, {textItem(next)})); }},
        {"dropping the pasteboard", [](auto& board) { board.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh flood, because the previous one may have run out by now.
        FloodedClipboard flooded = floodedClipboard();
        ASSERT_TRUE(flooded.board && flooded.flood);
        const auto time = timed([&] { c.stepAside(flooded.board); });
        EXPECT_LT(time, promptly);
        if (flooded.board) {
            // The new contents are served while the flood goes on.
            const auto read = readWith(xclipReading("UTF8_STRING"));
            EXPECT_EQ(read.exitStatus, 0);
            EXPECT_EQ(read.output, next);
        }
        std::cout << c.name << " during the flood: " << inMilliseconds(time)
                  << "; the flood: " << testing::floodedRequests(*flooded.flood) << "\n";
    }
}

TEST(X11SelectionOwnerDisplayTest, HoldsATextOnceAndLetsItGoWhenAnotherClientTakesTheSelection) {
    constexpr std::int64_t size = 32'000'000;
    testing::TemporaryDirectory folder;
    ASSERT_TRUE(writeFileAtomically(folder / "other", bytesOf("another client's text"), 0600).has_value());
    auto board = privateClipboard();
    ASSERT_NE(board, nullptr);
    const std::string text = testing::numberedLines(size);

    // Measured once `text` exists, so the test's own copy is part of the baseline and only what
    // the write adds is counted.
    const std::int64_t before = testing::residentBytesHeld();
    ASSERT_TRUE(testing::writeAndWait(*board, {textItem(text)}));
    const std::int64_t serving = testing::residentBytesHeld();

    // Every alias serves the same text.
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "TEXT", "STRING"}) {
        SCOPED_TRACE(target);
        const auto read = readWith(xclipReading(target));
        EXPECT_EQ(read.exitStatus, 0);
        EXPECT_TRUE(read.output == text) << read.output.size() << " bytes";
    }

    // Read before xclip starts, so its takeover cannot slip in ahead of the baseline count.
    const std::int64_t counted = board->changeCount();
    // `-quiet` keeps xclip in the foreground and `exec` replaces the shell, so this child is
    // itself the client that owns the selection.
    auto other = ChildProcess::spawn(
        "/bin/sh", {"-c", "exec xclip -quiet -selection clipboard -i \"$0\"", (folder / "other").string()});
    ASSERT_TRUE(other.has_value());
    // One deadline shared by both waits below: time spent waiting for the takeover is no longer
    // available for the memory to fall.
    const auto limit = Clock::now() + 20s;
    while (board->changeCount() == counted && Clock::now() < limit)
        std::this_thread::sleep_for(5ms);
    ASSERT_NE(board->changeCount(), counted) << "xclip did not take the selection";
    // The reads and the change of owner are still checked where memory figures mean nothing.
    if (!testing::residentMemoryIsMeaningful) return;
    // The serving thread lets go of the data soon after the owner learns of its loss.
    std::int64_t lost = testing::residentBytesHeld();
    // Ends once no more than 8 MB above the baseline remains, a quarter of the 32 MB text; on a
    // timeout the last expectation fails.
    while (lost - before > size / 4 && Clock::now() < limit) {
        std::this_thread::sleep_for(20ms);
        lost = testing::residentBytesHeld();
    }

    std::cout << "Resident memory above the start for a " << size / 1'000'000
              << " MB text: " << (serving - before) / 1'000'000 << " MB while serving, " << (lost - before) / 1'000'000
              << " MB once another client owns the selection\n";
    // The limit is 48 MB: one copy of 32 MB fits with room for overhead, while a second full copy,
    // 64 MB in all, would exceed it.
    EXPECT_LT(serving - before, size * 3 / 2);
    EXPECT_LT(lost - before, size / 4);
}

}  // namespace
}  // namespace corvale::x11
