// One complete clipboard read through the capture helper (spawn, read, decode) of a small text,
// next to the cost of spawning a trivial program, so the helper's own overhead is visible; and the
// helper's bare start (refusing a missing request) next to that of /bin/true, wall and CPU time.
#include "bench/ChildProcessCost.h"

#include "CorvaleCore/capture/CaptureHelperLocation.h"
#include "CorvaleCore/capture/ClipboardCaptureProcess.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include "tests/support/PasteboardWrites.h"

#include <cstdlib>
#include <filesystem>
#include <future>

namespace {

void SpawnTrivialProgram(benchmark::State& state) {
    for (auto _ : state) {
        auto child = corvale::ChildProcess::spawn("/bin/true", {});
        char byte = 0;
        benchmark::DoNotOptimize(::read(child->output().get(), &byte, 1));
        child->killAndReap();
    }
}
BENCHMARK(SpawnTrivialProgram)->Unit(benchmark::kMillisecond);

/// Starts `program` without arguments and reaps it.
void startAndReap(const std::string& program) {
    auto child = corvale::ChildProcess::spawn(program, {});
    if (child) (void)child->waitForExit();
}

void StartTrivialProgram(benchmark::State& state) {
    corvale::bench::measureWithChildren(state, [] { startAndReap("/bin/true"); });
}
BENCHMARK(StartTrivialProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void StartCaptureHelper(benchmark::State& state) {
    const std::string helper = corvale::defaultCaptureHelperPath().string();
    corvale::bench::measureWithChildren(state, [&] { startAndReap(helper); });
}
BENCHMARK(StartCaptureHelper)->Unit(benchmark::kMillisecond)->UseRealTime();

void CaptureSmallTextThroughHelper(benchmark::State& state) {
    char folderTemplate[] = "/tmp/corvale-bench.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(folderTemplate);
    auto board = *corvale::openPasteboard("file:" + (folder / "board").string());
    corvale::NewPasteboardItem item;
    item.setString("A small piece of copied text.", "public.utf8-plain-text");
    (void)corvale::testing::writeAndWait(*board, {item});
    const auto request =
        corvale::ClipboardReadRequest::make(board->name(), board->changeCount(), false, 1 << 20, false);
    auto runner = corvale::ClipboardCaptureProcess::make();
    for (auto _ : state) {
        std::promise<bool> done;
        runner->read(request, [&](auto result) { done.set_value(result && result->item.has_value()); });
        if (!done.get_future().get()) state.SkipWithError("the read failed");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(CaptureSmallTextThroughHelper)->Unit(benchmark::kMillisecond);

}  // namespace
