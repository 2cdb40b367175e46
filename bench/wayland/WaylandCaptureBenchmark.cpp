// The Wayland clipboard on a private headless sway: one read through the capture helper next to
// `wl-paste` reading the same data from the same wl-copy owner (wall time, and the CPU time of the
// reading process), and the whole road of a copy made with wl-copy to the entry committed by the
// history store, next to the same `wl-paste`. A program of its
// own, since a process chooses its clipboard's display once, at its first use.
#include "bench/ChildProcessCost.h"
#include "bench/CopyToCommittedEntry.h"
#include "bench/HistorySamples.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/CaptureHelperLocation.h"
#include "CorvaleCore/capture/ClipboardCaptureProcess.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/ClipboardBackend.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HeadlessSway.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace {

/// The sway session, started and entered at the first use, before anything opens the clipboard;
/// null when it cannot run here.
const corvale::testing::HeadlessSway* waylandSession() {
    static const std::unique_ptr<corvale::testing::HeadlessSway> session =
        []() -> std::unique_ptr<corvale::testing::HeadlessSway> {
        if (!corvale::testing::HeadlessSway::canStart()) return nullptr;
        try {
            auto started = std::make_unique<corvale::testing::HeadlessSway>();
            started->enter();
            return started;
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    return session.get();
}

bool enterWaylandSessionOrSkip(benchmark::State& state) {
    if (!waylandSession() || corvale::clipboardBackend().backend != corvale::ClipboardBackend::wayland) {
        state.SkipWithError("no headless sway with data-control (packages sway, wl-clipboard; needs root)");
        return false;
    }
    return true;
}

/// What the benchmarks copy (`copiedSample`), with the MIME type wl-copy offers it as (its text
/// types when none) and the one wl-paste reads.
struct CopiedData {
    std::optional<std::string> copyType;
    std::string readType;
    corvale::Bytes data;
};

CopiedData copiedData(std::int64_t index) {
    if (index == corvale::bench::copiedImageSample)
        return {"image/png", "image/png", corvale::bench::copiedSample(index)};
    return {std::nullopt, "text/plain;charset=utf-8", corvale::bench::copiedSample(index)};
}

std::string copyCommand(const CopiedData& copied, bool foreground) {
    return std::string(foreground ? "exec wl-copy --foreground" : "wl-copy") +
           (copied.copyType ? " --type '" + *copied.copyType + "'" : "") + " < \"$0\"";
}

/// Runs `reader` once per iteration against `copied`, offered by a wl-copy owner.
template <typename Reader>
void readFromWlCopy(benchmark::State& state, Reader reader) {
    if (!enterWaylandSessionOrSkip(state)) return;
    const CopiedData copied = copiedData(state.range(0));
    corvale::bench::ScratchFolder folder;
    const auto owner = corvale::bench::offerThroughOwner(copied.data, folder.path / "data", copyCommand(copied, true));
    if (!owner) {
        state.SkipWithError("wl-copy could not take the clipboard (package wl-clipboard)");
        return;
    }
    corvale::bench::measureWithChildren(state, [&] {
        if (!reader(copied)) state.SkipWithError("the read failed");
    });
}

void WaylandReadWithWlPaste(benchmark::State& state) {
    readFromWlCopy(state, [](const CopiedData& copied) {
        const auto read = corvale::testing::runToEnd("/usr/bin/wl-paste", {"--no-newline", "--type", copied.readType});
        return read.output.size() == copied.data.size();
    });
}
BENCHMARK(WaylandReadWithWlPaste)
    ->Apply(corvale::bench::nameCopiedSamples)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void WaylandReadWithCaptureHelper(benchmark::State& state) {
    const std::string helper = corvale::defaultCaptureHelperPath().string();
    readFromWlCopy(state, [&](const CopiedData& copied) {
        auto board = *corvale::openPasteboard("CLIPBOARD");
        const auto request = corvale::ClipboardReadRequest::make("CLIPBOARD", board->changeCount(), false,
                                                                 corvale::CaptureDefaults::payloadByteLimit, false);
        const auto outcome = corvale::testing::runToEnd(helper, {request.commandLineArgument()});
        const auto result = corvale::ClipboardReadResult::decodePropertyList(corvale::bytesOf(outcome.output));
        if (!result || !result->item) return false;
        for (const auto& content : result->item->pasteboardItems()) {
            for (const auto& representation : content.representations) {
                if (representation.data.size() == copied.data.size()) return true;
            }
        }
        return false;
    });
}
BENCHMARK(WaylandReadWithCaptureHelper)
    ->Apply(corvale::bench::nameCopiedSamples)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// From the moment wl-copy has set the selection with another application's copy to the moment the
/// history store has committed its entry (`measureCopyToCommittedEntry`).
void WaylandCopyToCommittedEntry(benchmark::State& state) {
    if (!enterWaylandSessionOrSkip(state)) return;
    const CopiedData copied = copiedData(state.range(0));
    corvale::bench::measureCopyToCommittedEntry(state, copied.data, [&](const std::filesystem::path& file) {
        // wl-copy returns once the selection is set, and serves it from the background.
        (void)corvale::testing::runToEnd("/bin/sh", {"-c", copyCommand(copied, false), file.string()});
    });
}
BENCHMARK(WaylandCopyToCommittedEntry)
    ->Apply(corvale::bench::nameCopiedSamples)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
