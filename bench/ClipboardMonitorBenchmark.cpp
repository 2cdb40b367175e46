// The cost of one idle poll of the clipboard monitor: the timer fires, the pause rules are applied
// to the sampled activity, the change count is compared, and nothing is read. The reader counts its
// reads, so the benchmark fails when an idle poll reads (and would start a helper process).
#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

/// Answers every read at once with the origin of an unmarked clipboard, and counts the reads.
class CountingReader final : public corvale::ClipboardReading {
public:
    void read(corvale::ClipboardReadRequest request, Completion completion) override {
        ++reads;
        corvale::ClipboardReadResult result;
        result.changeCount = request.changeCount;
        completion(result);
    }
    void cancel() override {}

    std::atomic<int> reads{0};
};

void IdlePollOfTheClipboardMonitor(benchmark::State& state) {
    constexpr corvale::Duration interval{0.5};
    auto queue = std::make_shared<corvale::ManualMainQueue>();
    auto reader = std::make_shared<CountingReader>();
    // A desktop's worth of running applications and a few rules, none of which applies.
    corvale::ApplicationActivity activity{"org.gnome.TextEditor", {}};
    for (int index = 0; index < 40; ++index)
        activity.runningBundleIdentifiers.insert("org.example.Application" + std::to_string(index));
    auto monitor = corvale::ClipboardMonitor::make(
        queue, interval, "memory:idle-poll-benchmark", reader, [activity] { return activity; }, nullptr);
    if (!monitor) {
        state.SkipWithError("the monitor could not be made");
        return;
    }
    (*monitor)->setIgnoredApplications({corvale::IgnoredApplication("org.keepassxc.KeePassXC", "KeePassXC"),
                                        corvale::IgnoredApplication("com.bitwarden.desktop", "Bitwarden",
                                                                    corvale::IgnoredApplication::Condition::running)});
    (*monitor)->start();
    queue->advance(interval);  // the first poll learns the clipboard's origin
    queue->runUntilIdle();
    const int readsBefore = reader->reads;

    for (auto _ : state)
        benchmark::DoNotOptimize(queue->advance(interval));

    if (reader->reads != readsBefore) state.SkipWithError("an idle poll read the clipboard");
}
BENCHMARK(IdlePollOfTheClipboardMonitor)->Unit(benchmark::kMicrosecond);

}  // namespace
