// One clipboard read through the capture helper from an xclip owner on a private Xvfb server: a
// small text, and a 20 MB image that travels through INCR. And the floor of a small-text read: the
// helper started for one read next to `xclip -o` reading the same text from the same owner, wall and
// CPU time of the reading process. Then the whole road of a copy, from xclip owning the clipboard to
// the entry committed by the history store, next to `xclip -o` of the same data; and what a running
// monitor costs while nothing is copied, next to a loop that only wakes as often.
#include "bench/ChildProcessCost.h"
#include "bench/CopyToCommittedEntry.h"
#include "bench/HistorySamples.h"
#include "bench/PrivateSession.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/CaptureHelperLocation.h"
#include "CorvaleCore/capture/ClipboardCaptureProcess.h"
#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ChildProcess.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace {

/// Puts `data` on CLIPBOARD under `target` from an xclip owner that lives as long as the object.
std::optional<corvale::ChildProcess> offerWithXclip(const corvale::Bytes& data, const std::string& target,
                                                    const std::filesystem::path& file) {
    return corvale::bench::offerThroughOwner(data, file,
                                             "exec xclip -quiet -selection clipboard -t '" + target + "' -i \"$0\"");
}

void captureFromXclip(benchmark::State& state, const corvale::Bytes& data, const std::string& target) {
    if (!corvale::bench::privateSessionOrSkip(state)) return;
    char folderTemplate[] = "/tmp/corvale-bench.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(folderTemplate);
    {
        const auto owner = offerWithXclip(data, target, folder / "data");
        if (!owner) {
            state.SkipWithError("xclip could not take the clipboard (package xclip)");
        } else {
            auto board = *corvale::openPasteboard("CLIPBOARD");
            const auto request = corvale::ClipboardReadRequest::make("CLIPBOARD", board->changeCount(), false,
                                                                     corvale::CaptureDefaults::payloadByteLimit, false);
            auto runner = corvale::ClipboardCaptureProcess::make();
            for (auto _ : state) {
                std::promise<bool> done;
                runner->read(request, [&](auto result) { done.set_value(result && result->item.has_value()); });
                if (!done.get_future().get()) state.SkipWithError("the read failed");
            }
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
        }
    }
    std::filesystem::remove_all(folder);
}

void CaptureSmallTextFromX11(benchmark::State& state) {
    captureFromXclip(state, corvale::bytesOf("A small piece of copied text."), "UTF8_STRING");
}
BENCHMARK(CaptureSmallTextFromX11)->Unit(benchmark::kMillisecond)->UseRealTime();

void CaptureTwentyMegabyteImageFromX11(benchmark::State& state) {
    corvale::Bytes image(20'000'000);
    for (std::size_t index = 0; index < image.size(); ++index)
        image[index] = static_cast<std::uint8_t>(index * 131);
    captureFromXclip(state, image, "image/png");
}
BENCHMARK(CaptureTwentyMegabyteImageFromX11)->Unit(benchmark::kMillisecond)->UseRealTime();

const corvale::Bytes smallText = corvale::bytesOf("A small piece of copied text.");

/// Runs `reader` once per iteration against a small text that an xclip owner offers as UTF8_STRING.
template <typename Reader>
void readSmallTextFromXclip(benchmark::State& state, Reader reader) {
    if (!corvale::bench::privateSessionOrSkip(state)) return;
    char folderTemplate[] = "/tmp/corvale-bench.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(folderTemplate);
    {
        const auto owner = offerWithXclip(smallText, "UTF8_STRING", folder / "data");
        if (!owner) {
            state.SkipWithError("xclip could not take the clipboard (package xclip)");
        } else {
            corvale::bench::measureWithChildren(state, [&] {
                if (!reader()) state.SkipWithError("the read failed");
            });
        }
    }
    std::filesystem::remove_all(folder);
}

void ReadSmallTextWithXclip(benchmark::State& state) {
    readSmallTextFromXclip(state, [] {
        return corvale::testing::runToEnd("/usr/bin/xclip", {"-o", "-selection", "clipboard"}).output ==
               corvale::stringOf(smallText);
    });
}
BENCHMARK(ReadSmallTextWithXclip)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadSmallTextWithCaptureHelper(benchmark::State& state) {
    const std::string helper = corvale::defaultCaptureHelperPath().string();
    readSmallTextFromXclip(state, [&] {
        auto board = *corvale::openPasteboard("CLIPBOARD");
        const auto request = corvale::ClipboardReadRequest::make("CLIPBOARD", board->changeCount(), false,
                                                                 corvale::CaptureDefaults::payloadByteLimit, false);
        const auto outcome = corvale::testing::runToEnd(helper, {request.commandLineArgument()});
        const auto result = corvale::ClipboardReadResult::decodePropertyList(corvale::bytesOf(outcome.output));
        return result && result->item && result->item->text() == corvale::stringOf(smallText);
    });
}
BENCHMARK(ReadSmallTextWithCaptureHelper)->Unit(benchmark::kMillisecond)->UseRealTime();

/// From the moment another application's copy is on the clipboard to the moment the monitor
/// delivers it. The main queue is only pumped, never advanced, so the poll timer (0.5 s) never fires:
/// what is measured is the capture, started by the clipboard's own report of the change. The floor
/// beside it is `ReadSmallTextWithCaptureHelper`.
void CopyToDeliveryThroughTheMonitor(benchmark::State& state) {
    if (!corvale::bench::privateSessionOrSkip(state)) return;
    auto queue = std::make_shared<corvale::ManualMainQueue>();
    auto monitor =
        corvale::ClipboardMonitor::make(queue, corvale::Duration(corvale::CaptureDefaults::pollInterval), "CLIPBOARD");
    if (!monitor) {
        state.SkipWithError("the monitor could not be made");
        return;
    }
    std::vector<std::string> delivered;
    (*monitor)->setOnNewContent([&](const std::optional<corvale::ClipboardItem>& item) {
        if (item) delivered.push_back(item->text().value_or(""));
    });
    (*monitor)->start();
    int copy = 0;
    for (auto _ : state) {
        const std::string text = "copy " + std::to_string(++copy);
        // xclip returns once it owns the clipboard, then serves it from the background.
        (void)corvale::testing::runToEnd("/bin/sh",
                                         {"-c", "printf %s \"$0\" | xclip -selection clipboard -i >/dev/null", text});
        const auto copied = std::chrono::steady_clock::now();
        if (!queue->runUntil([&] { return !delivered.empty() && delivered.back() == text; },
                             std::chrono::seconds(10))) {
            state.SkipWithError("the copy was not delivered");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - copied).count());
    }
    (*monitor)->stop();
}
BENCHMARK(CopyToDeliveryThroughTheMonitor)->Unit(benchmark::kMillisecond)->UseManualTime();

/// What the copy benchmarks copy (`copiedSample`), with the target xclip offers it as.
struct CopiedData {
    std::string target;
    corvale::Bytes data;
};

CopiedData copiedData(std::int64_t index) {
    return {index == corvale::bench::copiedImageSample ? "image/png" : "UTF8_STRING",
            corvale::bench::copiedSample(index)};
}

/// From the moment xclip owns the clipboard with another application's copy to the moment the history
/// store has committed its entry (`measureCopyToCommittedEntry`).
void CopyToCommittedEntry(benchmark::State& state) {
    if (!corvale::bench::privateSessionOrSkip(state)) return;
    const CopiedData copied = copiedData(state.range(0));
    corvale::bench::measureCopyToCommittedEntry(state, copied.data, [&](const std::filesystem::path& file) {
        // xclip returns once it owns the clipboard, then serves it from the background.
        (void)corvale::testing::runToEnd("/bin/sh", {"-c", "xclip -selection clipboard -t \"$0\" -i \"$1\" >/dev/null",
                                                     copied.target, file.string()});
    });
}
BENCHMARK(CopyToCommittedEntry)
    ->Apply(corvale::bench::nameCopiedSamples)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

/// The floor of the copy above: `xclip -o` reading the same data from the same kind of owner, wall
/// time and the reader's CPU time.
void ReadCopiedDataWithXclip(benchmark::State& state) {
    if (!corvale::bench::privateSessionOrSkip(state)) return;
    const CopiedData copied = copiedData(state.range(0));
    corvale::bench::ScratchFolder folder;
    const auto owner = offerWithXclip(copied.data, copied.target, folder.path / "data");
    if (!owner) {
        state.SkipWithError("xclip could not take the clipboard (package xclip)");
        return;
    }
    corvale::bench::measureWithChildren(state, [&] {
        const auto read =
            corvale::testing::runToEnd("/usr/bin/xclip", {"-o", "-selection", "clipboard", "-t", copied.target});
        if (read.output.size() != copied.data.size()) state.SkipWithError("xclip read something else");
    });
}
BENCHMARK(ReadCopiedDataWithXclip)
    ->Apply(corvale::bench::nameCopiedSamples)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// The processor time of this process (every thread) and of its reaped children, in milliseconds.
double processorMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto milliseconds = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime) + corvale::bench::childProcessorMilliseconds();
}

/// The real capture helper, counting the reads it is asked for: each read starts one helper process.
class CountingCaptureProcess final : public corvale::ClipboardReading {
public:
    void read(corvale::ClipboardReadRequest request, Completion completion) override {
        ++reads;
        helper_->read(std::move(request), std::move(completion));
    }
    void cancel() override { helper_->cancel(); }

    std::atomic<int> reads{0};

private:
    const std::shared_ptr<corvale::ClipboardReading> helper_ = corvale::ClipboardCaptureProcess::make();
};

/// The window the idle benchmarks watch; their figures are scaled from it to one minute.
constexpr int idleWindowSeconds = 10;

/// Lets the main queue run in real time for the idle window, its clock moved on with the real one so
/// that the poll timers fire as they would, and reports the processor time used per minute.
void watchIdleWindow(benchmark::State& state, corvale::ManualMainQueue& queue) {
    constexpr auto step = std::chrono::milliseconds(250);
    const double before = processorMilliseconds();
    for (int round = 0; round < idleWindowSeconds * 4; ++round) {
        (void)queue.runUntil([] { return false; }, step);
        queue.advance(corvale::Duration(0.25));
    }
    state.counters["cpu_ms_per_min"] = (processorMilliseconds() - before) * 60 / idleWindowSeconds;
}

/// A running monitor of the real clipboard with the desktop's workspace while nothing is copied, over
/// a window of ten seconds scaled to one minute: the processor time of the whole process and of the
/// helpers it starts, and how many helper processes it starts.
void IdleMonitorPerMinute(benchmark::State& state) {
    if (!corvale::bench::privateSessionOrSkip(state)) return;
    auto queue = std::make_shared<corvale::ManualMainQueue>();
    auto workspace = corvale::openWorkspace(*queue);
    if (!workspace) {
        state.SkipWithError("no workspace");
        return;
    }
    auto reader = std::make_shared<CountingCaptureProcess>();
    auto monitor = corvale::ClipboardMonitor::make(
        queue, corvale::Duration(corvale::CaptureDefaults::pollInterval), "CLIPBOARD", reader,
        [workspace = *workspace] { return corvale::sampleApplicationActivity(*workspace); }, *workspace);
    if (!monitor) {
        state.SkipWithError("the monitor could not be made");
        return;
    }
    bool originLearnt = false;
    (*monitor)->setOnClipboardChange([&](const std::optional<std::string>&, std::int64_t) { originLearnt = true; });
    (*monitor)->start();
    queue->advance(corvale::Duration(corvale::CaptureDefaults::pollInterval));
    if (!queue->runUntil([&] { return originLearnt; }, std::chrono::seconds(10))) {
        state.SkipWithError("the first poll did not learn the origin");
        return;
    }
    for (auto _ : state) {
        const int readsBefore = reader->reads;
        watchIdleWindow(state, *queue);
        state.counters["helpers_per_min"] = static_cast<double>(reader->reads - readsBefore) * 60 / idleWindowSeconds;
    }
    (*monitor)->stop();
}
BENCHMARK(IdleMonitorPerMinute)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The floor of the idle monitor: the same window with only a timer that wakes as often and does
/// nothing.
void IdleTimerFloorPerMinute(benchmark::State& state) {
    auto queue = std::make_shared<corvale::ManualMainQueue>();
    const auto timer = queue->scheduleRepeating(corvale::Duration(corvale::CaptureDefaults::pollInterval), [] {});
    for (auto _ : state) {
        watchIdleWindow(state, *queue);
        state.counters["helpers_per_min"] = 0;
    }
}
BENCHMARK(IdleTimerFloorPerMinute)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
