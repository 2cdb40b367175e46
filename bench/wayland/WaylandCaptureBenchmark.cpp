// The Wayland clipboard on a private headless sway: one read through the capture helper next to
// `wl-paste` reading the same data from the same wl-copy owner (wall time, and the CPU time of the
// reading process), and the whole road of a copy made with wl-copy to the entry committed by the
// history store, wired as the application wires them, next to the same `wl-paste`. A program of its
// own, since a process chooses its clipboard's display once, at its first use.
#include "bench/ChildProcessCost.h"
#include "bench/HistorySamples.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/CaptureHelperLocation.h"
#include "CorvaleCore/capture/ClipboardCaptureProcess.h"
#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/ClipboardBackend.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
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

/// What the benchmarks copy: a small text, 1 MB of text and a 10 MB image, by argument, with the
/// MIME type wl-paste reads them as.
struct CopiedData {
    std::optional<std::string> copyType;
    std::string readType;
    corvale::Bytes data;
};

const CopiedData& copiedData(std::int64_t index) {
    static const std::vector<CopiedData> samples = [] {
        std::string text(1'000'000, ' ');
        for (std::size_t index = 0; index < text.size(); ++index)
            text[index] = static_cast<char>('a' + index % 23);
        corvale::Bytes image(10'000'000);
        for (std::size_t index = 0; index < image.size(); ++index)
            image[index] = static_cast<std::uint8_t>(index * 131);
        const std::string utf8Text = "text/plain;charset=utf-8";
        return std::vector<CopiedData>{
            {std::nullopt, utf8Text, corvale::bytesOf("A small piece of copied text.")},
            {std::nullopt, utf8Text, corvale::bytesOf(text)},
            {"image/png", "image/png", std::move(image)},
        };
    }();
    return samples.at(static_cast<std::size_t>(index));
}

void nameCopiedData(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("small_text_1MB_text_10MB_image")->Arg(0)->Arg(1)->Arg(2);
}

std::string copyCommand(const CopiedData& copied, bool foreground) {
    return std::string(foreground ? "exec wl-copy --foreground" : "wl-copy") +
           (copied.copyType ? " --type '" + *copied.copyType + "'" : "") + " < \"$0\"";
}

/// Puts `copied` on the clipboard from a wl-copy owner that lives as long as the object.
std::optional<corvale::ChildProcess> offerWithWlCopy(const CopiedData& copied, const std::filesystem::path& file) {
    if (!corvale::writeFileAtomically(file, copied.data, 0600)) return std::nullopt;
    auto board = corvale::openPasteboard("CLIPBOARD");
    if (!board) return std::nullopt;
    const std::int64_t before = (*board)->changeCount();
    auto owner = corvale::ChildProcess::spawn("/bin/sh", {"-c", copyCommand(copied, true), file.string()});
    if (!owner) return std::nullopt;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((*board)->changeCount() == before) {
        if (std::chrono::steady_clock::now() > limit) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return *std::move(owner);
}

/// Runs `reader` once per iteration against `copied`, offered by a wl-copy owner.
template <typename Reader>
void readFromWlCopy(benchmark::State& state, Reader reader) {
    if (!enterWaylandSessionOrSkip(state)) return;
    const CopiedData& copied = copiedData(state.range(0));
    corvale::bench::ScratchFolder folder;
    const auto owner = offerWithWlCopy(copied, folder.path / "data");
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
BENCHMARK(WaylandReadWithWlPaste)->Apply(nameCopiedData)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(WaylandReadWithCaptureHelper)->Apply(nameCopiedData)->Unit(benchmark::kMillisecond)->UseRealTime();

/// From the moment wl-copy has set the selection with another application's copy to the moment the
/// history store has committed its entry and published it: the monitor, the capture helper, staging
/// and the SQLite commit. The main queue is only pumped, so the capture is started by the
/// compositor's own report of the change. Each copy differs in its first bytes.
void WaylandCopyToCommittedEntry(benchmark::State& state) {
    if (!enterWaylandSessionOrSkip(state)) return;
    const CopiedData& copied = copiedData(state.range(0));
    corvale::bench::ScratchFolder folder;
    auto queue = std::make_shared<corvale::ManualMainQueue>();
    corvale::BackgroundHistoryStore::Configuration configuration;
    configuration.store.directory = folder.path / "history";
    configuration.store.maxItems = 20;
    configuration.store.maxStorageBytes = 1'000'000'000;
    auto store = corvale::BackgroundHistoryStore::make(queue, std::move(configuration));
    auto monitor =
        corvale::ClipboardMonitor::make(queue, corvale::Duration(corvale::CaptureDefaults::pollInterval), "CLIPBOARD");
    if (!monitor || !queue->runUntil([&] { return !store->isLoading().value(); }, std::chrono::seconds(30))) {
        state.SkipWithError("the monitor or the store could not be made");
        return;
    }
    std::optional<corvale::Uuid> lastDelivered;
    (*monitor)->setMaxPayloadBytes(corvale::CaptureDefaults::payloadByteLimit);
    (*monitor)->setOnClipboardChange([&](const std::optional<std::string>& origin, std::int64_t count) {
        store->clipboardDidChange(origin, count);
    });
    (*monitor)->setOnNewContent([&](const std::optional<corvale::ClipboardItem>& item) {
        if (item && store->append(*item)) lastDelivered = item->id();
    });
    (*monitor)->start();
    corvale::Bytes data = copied.data;
    std::uint64_t copy = 0;
    for (auto _ : state) {
        const std::string stamp = std::to_string(++copy) + " ";
        std::copy(stamp.begin(), stamp.end(), data.begin());
        if (!corvale::writeFileAtomically(folder.path / "copied", data, 0600)) state.SkipWithError("no scratch file");
        lastDelivered.reset();
        // wl-copy returns once the selection is set, and serves it from the background.
        (void)corvale::testing::runToEnd("/bin/sh", {"-c", copyCommand(copied, false), (folder.path / "copied").string()});
        const auto copiedAt = std::chrono::steady_clock::now();
        const auto committed = [&] {
            const auto& items = store->items().value();
            return lastDelivered && !items.empty() && items.front().id == *lastDelivered;
        };
        if (!queue->runUntil(committed, std::chrono::seconds(60))) {
            state.SkipWithError("the copy was not committed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - copiedAt).count());
    }
    (*monitor)->stop();
    std::optional<bool> closed;
    store->close([&](bool done) { closed = done; });
    (void)queue->runUntil([&] { return closed.has_value(); }, std::chrono::seconds(30));
}
BENCHMARK(WaylandCopyToCommittedEntry)
    ->Apply(nameCopiedData)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
