// The application's start-up as a user feels it: from starting `corvale` until the first copy made
// after it is in its history, with an empty history and with histories of 1,000 and 10,000 entries;
// next to the floor, a bare Qt Widgets program started until it has run its event loop once. Both
// on the same private Xvfb server, with a private session bus and a home folder of their own.
#include "bench/PrivateSession.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "tests/support/StoredHistory.h"

#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using corvale::ChildProcess;
using corvale::bench::PrivateSession;
using Clock = std::chrono::steady_clock;

/// Seconds from starting the application until `text`, copied with xclip as soon as the
/// application owns its history (it watches the clipboard from before), is stored; nothing on a
/// failure or after 60 seconds.
std::optional<double> startUntilFirstCapture(const PrivateSession& startup, const std::string& text) {
    const auto file = startup.home.path / "copied";
    std::ofstream(file) << text;
    const auto started = Clock::now();
    auto application = ChildProcess::spawn(CORVALE_APPLICATION, {});
    if (!application) return std::nullopt;
    std::optional<ChildProcess> owner;
    std::optional<double> seconds;
    while (Clock::now() - started < 60s) {
        if (!owner && corvale::testing::holdsFileLock(application->pid(), startup.history().ownerLock())) {
            auto spawned = ChildProcess::spawn(
                "/bin/sh", {"-c", "exec xclip -quiet -selection clipboard -i \"$1\"", "sh", file.string()});
            if (!spawned) break;
            owner.emplace(std::move(*spawned));
        }
        if (owner && corvale::testing::storesPreview(startup.history().database(), text)) {
            seconds = std::chrono::duration<double>(Clock::now() - started).count();
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    ::kill(application->pid(), SIGTERM);
    [[maybe_unused]] const auto ended = application->waitForExit();
    return seconds;
}

void BM_StartUntilFirstCapturedItem(benchmark::State& state) {
    const PrivateSession* startup = corvale::bench::privateSessionOrSkip(state);
    if (!startup) return;
    const int entries = static_cast<int>(state.range(0));
    startup->prepareHistory(entries);
    int run = 0;
    for (auto _ : state) {
        // The empty history stays empty; the others grow by one entry per run, which does not count.
        if (entries == 0) startup->prepareHistory(0);
        const auto seconds = startUntilFirstCapture(*startup, "first copy of run " + std::to_string(run++));
        if (!seconds) {
            state.SkipWithError("the copy did not reach the history (package xclip)");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_StartUntilFirstCapturedItem)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

/// The floor: a bare Qt Widgets program on the same display, started until its event loop has run.
void BM_StartupFloorBareQtProgram(benchmark::State& state) {
    if (!corvale::bench::privateSessionOrSkip(state)) return;
    for (auto _ : state) {
        const auto started = Clock::now();
        auto program = ChildProcess::spawn(CORVALE_BARE_QT, {});
        if (!program || program->waitForExit() != std::optional<int>(0)) {
            state.SkipWithError("the bare Qt program did not run");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    }
}
BENCHMARK(BM_StartupFloorBareQtProgram)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
