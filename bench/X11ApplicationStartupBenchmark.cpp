// The application's start-up as a user feels it: from starting `corvale` until the first copy made
// after it is in its history, with an empty history and with histories of 1,000 and 10,000 entries;
// next to the floor, a bare Qt Widgets program started until it has run its event loop once. Both
// on the same private Xvfb server, with a private session bus and a home folder of their own.
#include "bench/HistorySamples.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"
#include "tests/support/SessionBus.h"
#include "tests/support/StoredHistory.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using corvale::ChildProcess;
using corvale::HistoryStoragePaths;
using Clock = std::chrono::steady_clock;

/// A private display and session bus, and a home folder for the application, made once; false
/// when they cannot be made. The benchmark never touches the desktop it runs on.
struct StartupEnvironment {
    std::unique_ptr<corvale::testing::XvfbServer> server;
    std::unique_ptr<corvale::testing::SessionBus> bus;
    corvale::bench::ScratchFolder home;

    [[nodiscard]] HistoryStoragePaths history() const { return HistoryStoragePaths{home.path / "data" / "Corvale"}; }
};

StartupEnvironment* environment() {
    static const std::unique_ptr<StartupEnvironment> made = []() -> std::unique_ptr<StartupEnvironment> {
        try {
            auto made = std::make_unique<StartupEnvironment>();
            made->server = std::make_unique<corvale::testing::XvfbServer>();
            made->bus = std::make_unique<corvale::testing::SessionBus>();
            ::setenv("DISPLAY", made->server->display().c_str(), 1);
            ::setenv("DBUS_SESSION_BUS_ADDRESS", made->bus->address().c_str(), 1);
            ::setenv("HOME", made->home.path.c_str(), 1);
            ::setenv("XDG_DATA_HOME", (made->home.path / "data").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (made->home.path / "config").c_str(), 1);
            ::unsetenv("QT_QPA_PLATFORM");
            // Room for the largest history.
            std::filesystem::create_directories(made->home.path / "config" / "Corvale");
            std::ofstream(made->home.path / "config" / "Corvale" / "preferences.json")
                << R"({"maxHistoryItems": 10000})";
            return made;
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    return made.get();
}

/// Replaces the history with `count` committed text entries.
void prepareHistory(const StartupEnvironment& startup, int count) {
    std::filesystem::remove_all(startup.history().base);
    if (count == 0) return;
    corvale::HistoryRepository repository(startup.history());
    if (!repository.open()) std::abort();
    corvale::bench::fillHistory(repository, count);
}

/// Seconds from starting the application until `text`, copied with xclip as soon as the
/// application owns its history (it watches the clipboard from before), is stored; nothing on a
/// failure or after 60 seconds.
std::optional<double> startUntilFirstCapture(const StartupEnvironment& startup, const std::string& text) {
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
    StartupEnvironment* startup = environment();
    if (!startup) {
        state.SkipWithError("no private display or session bus (packages xvfb, dbus)");
        return;
    }
    const int entries = static_cast<int>(state.range(0));
    prepareHistory(*startup, entries);
    int run = 0;
    for (auto _ : state) {
        // The empty history stays empty; the others grow by one entry per run, which does not count.
        if (entries == 0) prepareHistory(*startup, 0);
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
    if (!environment()) {
        state.SkipWithError("no private display (package xvfb)");
        return;
    }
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
