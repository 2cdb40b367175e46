// What Corvale's clipboard owner costs on a private Xvfb server: a real reader (xclip -o) taking a
// 4 MB text from it, alone (the floor) and while a hostile reader floods the owner with requests;
// the next write while the flood goes on; and the resident memory that a 32 MB text costs while
// served and once another client owns the selection.
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/x11/X11Pasteboard.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HostileReader.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/SampleText.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using corvale::NewPasteboardItem;
using corvale::x11::X11Pasteboard;

/// A private server for one benchmark, with DISPLAY pointing at it; nothing when none starts. The
/// benchmarks never touch the clipboard of the desktop they run on.
std::unique_ptr<corvale::testing::XvfbServer> privateServer(benchmark::State& state) {
    try {
        auto server = std::make_unique<corvale::testing::XvfbServer>();
        ::setenv("DISPLAY", server->display().c_str(), 1);
        return server;
    } catch (const std::exception&) {
        state.SkipWithError("no X display: install Xvfb (package xvfb) to run the X11 owner benchmarks");
        return nullptr;
    }
}

NewPasteboardItem textItem(const std::string& text) {
    NewPasteboardItem item;
    (void)item.setString(text, corvale::ClipboardItem::utf8TextType);
    return item;
}

/// Waits until a client other than `board`'s owner has taken the selection.
bool waitForAnotherOwner(X11Pasteboard& board, std::int64_t counted) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (board.changeCount() == counted) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void readWithXclip(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        const auto read = corvale::testing::runToEnd(
            "/bin/sh", {"-c", "exec timeout 60 xclip -o -selection clipboard -t UTF8_STRING"});
        if (read.output.size() != text.size()) state.SkipWithError("xclip did not get the text");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

/// The floor: the same read from an xclip owner.
void ReadFourMegabyteTextFromXclip(benchmark::State& state) {
    const auto server = privateServer(state);
    if (!server) return;
    auto board = X11Pasteboard::open("CLIPBOARD", 0);
    if (!board) {
        state.SkipWithError("no clipboard");
        return;
    }
    const std::string text = corvale::testing::numberedLines(4'000'000);
    char folderTemplate[] = "/tmp/corvale-bench.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(folderTemplate);
    std::ofstream(folder / "text") << text;
    const std::int64_t counted = (*board)->changeCount();
    auto owner = corvale::ChildProcess::spawn(
        "/bin/sh", {"-c", "exec xclip -quiet -selection clipboard -i \"$0\"", (folder / "text").string()});
    if (!owner || !waitForAnotherOwner(**board, counted)) {
        state.SkipWithError("xclip could not take the clipboard (package xclip)");
    } else {
        readWithXclip(state, text);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(ReadFourMegabyteTextFromXclip)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A private server whose CLIPBOARD Corvale owns with `text`; nothing when that fails.
struct ServedText {
    std::unique_ptr<corvale::testing::XvfbServer> server;
    std::shared_ptr<X11Pasteboard> board;
};
std::optional<ServedText> serveText(benchmark::State& state, const std::string& text) {
    auto server = privateServer(state);
    if (!server) return std::nullopt;
    auto board = X11Pasteboard::open("CLIPBOARD", 0);
    if (!board || !corvale::testing::writeAndWait(**board, {textItem(text)})) {
        state.SkipWithError("could not write the clipboard");
        return std::nullopt;
    }
    return ServedText{std::move(server), *std::move(board)};
}

/// A hostile reader flooding the owner with requests for its INCR-sized text targets until the
/// benchmark ends.
std::optional<corvale::ChildProcess> flood(benchmark::State& state) {
    auto flood = corvale::testing::startFlood(CORVALE_HOSTILE_READER, "600",
                                              {"UTF8_STRING", "TARGETS", "text/plain;charset=utf-8", "TEXT"});
    if (!flood) state.SkipWithError("could not start the hostile reader");
    return flood;
}

void ReadFourMegabyteTextFromCorvale(benchmark::State& state) {
    const std::string text = corvale::testing::numberedLines(4'000'000);
    if (const auto served = serveText(state, text)) readWithXclip(state, text);
}
BENCHMARK(ReadFourMegabyteTextFromCorvale)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadFourMegabyteTextFromCorvaleDuringAFlood(benchmark::State& state) {
    const std::string text = corvale::testing::numberedLines(4'000'000);
    const auto served = serveText(state, text);
    if (!served) return;
    if (const auto hostile = flood(state)) readWithXclip(state, text);
}
BENCHMARK(ReadFourMegabyteTextFromCorvaleDuringAFlood)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteTheClipboardDuringAFlood(benchmark::State& state) {
    const auto served = serveText(state, corvale::testing::numberedLines(4'000'000));
    if (!served) return;
    const auto hostile = flood(state);
    if (!hostile) return;
    const NewPasteboardItem item = textItem("A small piece of copied text.");
    for (auto _ : state) {
        if (!corvale::testing::writeAndWait(*served->board, {item})) state.SkipWithError("the write failed");
    }
}
BENCHMARK(WriteTheClipboardDuringAFlood)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Counters in megabytes above the resident memory before the write: while the text is served, and
/// once another client took the selection. Argument 0: ASCII text; 1: text with Latin-1 letters
/// beyond ASCII, whose STRING target needs bytes of its own.
void ResidentMemoryOfAThirtyTwoMegabyteText(benchmark::State& state) {
    const auto server = privateServer(state);
    if (!server) return;
    const std::string text = state.range(0) == 0 ? corvale::testing::numberedLines(32'000'000)
                                                 : corvale::testing::numberedLines(32'000'000, " \xC3\xA9");
    for (auto _ : state) {
        auto board = X11Pasteboard::open("CLIPBOARD", 0);
        if (!board) {
            state.SkipWithError("no clipboard");
            return;
        }
        const std::int64_t before = corvale::testing::residentBytesHeld();
        if (!corvale::testing::writeAndWait(**board, {textItem(text)})) state.SkipWithError("the write failed");
        const std::int64_t serving = corvale::testing::residentBytesHeld();
        const std::int64_t counted = (*board)->changeCount();
        auto other =
            corvale::ChildProcess::spawn("/bin/sh", {"-c", "echo other | exec xclip -quiet -selection clipboard"});
        if (!other || !waitForAnotherOwner(**board, counted)) state.SkipWithError("xclip did not take the clipboard");
        // The owner lets go soon after it learns of the loss; give it a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::int64_t lost = corvale::testing::residentBytesHeld();
        state.counters["servingMB"] = static_cast<double>(serving - before) / 1e6;
        state.counters["afterLossMB"] = static_cast<double>(lost - before) / 1e6;
    }
}
BENCHMARK(ResidentMemoryOfAThirtyTwoMegabyteText)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
