#pragma once

// The whole road of a copy made by another client, from the moment it is on the clipboard to the
// moment the history store has committed its entry and published it: the monitor, the capture
// helper, staging (payload files written and synced) and the SQLite commit, wired as the application
// wires them. The main queue is only pumped, so each capture is started by the clipboard's own
// report of the change. And the other pieces the copy benchmarks of each display's clipboard share.
#include "bench/HistorySamples.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvale::bench {

/// What the copy benchmarks copy, by argument: a small text (0), 1 MB of text (1) and a 10 MB
/// image (2, the only one that is no text).
inline const Bytes& copiedSample(std::int64_t index) {
    static const std::vector<Bytes> samples = [] {
        std::string text(1'000'000, ' ');
        for (std::size_t position = 0; position < text.size(); ++position)
            text[position] = static_cast<char>('a' + position % 23);
        Bytes image(10'000'000);
        for (std::size_t position = 0; position < image.size(); ++position)
            image[position] = static_cast<std::uint8_t>(position * 131);
        return std::vector<Bytes>{bytesOf("A small piece of copied text."), bytesOf(text), std::move(image)};
    }();
    return samples.at(static_cast<std::size_t>(index));
}

inline constexpr std::int64_t copiedImageSample = 2;

/// Writes `data` to `file` and starts `/bin/sh -c COMMAND FILE` (`shellCommand` with `$0` the file), a
/// clipboard owner that serves it while the process lives; returns once the clipboard changed.
inline std::optional<ChildProcess> offerThroughOwner(const Bytes& data, const std::filesystem::path& file,
                                                     const std::string& shellCommand) {
    if (!writeFileAtomically(file, data, 0600)) return std::nullopt;
    auto board = openPasteboard("CLIPBOARD");
    if (!board) return std::nullopt;
    const std::int64_t before = (*board)->changeCount();
    auto owner = ChildProcess::spawn("/bin/sh", {"-c", shellCommand, file.string()});
    if (!owner) return std::nullopt;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((*board)->changeCount() == before) {
        if (std::chrono::steady_clock::now() > limit) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return *std::move(owner);
}

inline void nameCopiedSamples(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("small_text_1MB_text_10MB_image")->Arg(0)->Arg(1)->Arg(2);
}

/// Per iteration: writes `data` (its first bytes made unique, so that no copy is taken for an
/// earlier one) to a file, calls `copy` with that file, which returns once another client has put it
/// on the clipboard, and measures from then to the committed entry, as manual time.
template <typename Copy>
void measureCopyToCommittedEntry(benchmark::State& state, Bytes data, Copy copy) {
    ScratchFolder folder;
    auto queue = std::make_shared<ManualMainQueue>();
    BackgroundHistoryStore::Configuration configuration;
    configuration.store.directory = folder.path / "history";
    configuration.store.maxItems = 20;
    configuration.store.maxStorageBytes = 1'000'000'000;
    auto store = BackgroundHistoryStore::make(queue, std::move(configuration));
    auto monitor = ClipboardMonitor::make(queue, Duration(CaptureDefaults::pollInterval), "CLIPBOARD");
    if (!monitor || !queue->runUntil([&] { return !store->isLoading().value(); }, std::chrono::seconds(30))) {
        state.SkipWithError("the monitor or the store could not be made");
        return;
    }
    std::optional<Uuid> lastDelivered;
    (*monitor)->setMaxPayloadBytes(CaptureDefaults::payloadByteLimit);
    (*monitor)->setOnClipboardChange([&](const std::optional<std::string>& origin, std::int64_t count) {
        store->clipboardDidChange(origin, count);
    });
    (*monitor)->setOnNewContent([&](const std::optional<ClipboardItem>& item) {
        if (item && store->append(*item)) lastDelivered = item->id();
    });
    (*monitor)->start();
    std::uint64_t copies = 0;
    for (auto _ : state) {
        const std::string stamp = std::to_string(++copies) + " ";
        std::copy(stamp.begin(), stamp.end(), data.begin());
        if (!writeFileAtomically(folder.path / "copied", data, 0600)) state.SkipWithError("no scratch file");
        lastDelivered.reset();
        copy(folder.path / "copied");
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

}  // namespace corvale::bench
