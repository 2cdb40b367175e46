// The running application as a user meets it: the real `corvale` program on the run's private Xvfb
// server, with a private session bus and home. What a copy costs until it is in the history (wall
// time, and processor time with the capture helpers it starts), what the application costs while
// nothing is copied, the memory it holds with a large history, and the time from its start until its
// quick menu shows that history. Each figure has its floor beside it, measured on the same display:
// `xclip -o` reading the same copy, and a bare Qt Widgets program idling or starting.
#include "bench/ChildProcessCost.h"
#include "bench/PrivateSession.h"
#include "bench/StartedApplication.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/StoredHistory.h"
#include "tests/support/TrayScreen.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using corvale::Bytes;
using corvale::ChildProcess;
using corvale::bench::PrivateSession;
using corvale::bench::StartedApplication;
using Clock = std::chrono::steady_clock;

// ---- What /proc tells of a running process -----------------------------------------------------

/// The processor time of a running process in milliseconds, from /proc/<pid>/stat: its own (every
/// thread, running or ended) and that of the children it has reaped, its capture helpers. The kernel
/// gives both in clock ticks (10 ms), so a figure needs many of them to be exact.
struct ProcessorTime {
    double own = 0;
    double children = 0;

    [[nodiscard]] double total() const { return own + children; }
};

std::optional<ProcessorTime> processorTimeOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // The program's name, in parentheses, may hold spaces: the fields are counted after it.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::vector<std::string> values;
    for (std::string value; fields >> value;)
        values.push_back(value);
    // values[0] is field 3 (state); utime, stime, cutime and cstime are fields 14 to 17.
    if (values.size() < 15) return std::nullopt;
    const double tick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    return ProcessorTime{static_cast<double>(std::stoll(values[11]) + std::stoll(values[12])) * tick,
                         static_cast<double>(std::stoll(values[13]) + std::stoll(values[14])) * tick};
}

/// The memory of a running process in megabytes (10^6 bytes), from smaps_rollup. The proportional set
/// size is its own memory and its share of the pages it shares with other processes (the Qt
/// libraries), so it moves with how many processes map them at the time; the anonymous memory, what
/// the process allocated itself (heap, stacks), does not.
struct Memory {
    double proportional = 0;
    double anonymous = 0;
};

std::optional<Memory> memoryOf(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    const auto megabytes = [](const std::string& line) {
        return std::stod(line.substr(line.find(':') + 1)) * 1024 / 1e6;
    };
    Memory memory;
    bool read = false;
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Pss:", 0) == 0) {
            memory.proportional = megabytes(line);
            read = true;
        }
        if (line.rfind("Anonymous:", 0) == 0) memory.anonymous = megabytes(line);
    }
    if (!read) return std::nullopt;
    return memory;
}

void reportMemory(benchmark::State& state, const Memory& memory) {
    state.counters["pss_MB"] = memory.proportional;
    state.counters["anonymous_MB"] = memory.anonymous;
}

/// Waits until `pid` has used at most one clock tick of processor time over half a second: it has
/// done what its start, or the last copy, set off. False when it ended or did not settle in 60 s.
bool settles(pid_t pid) {
    const auto limit = Clock::now() + 60s;
    auto before = processorTimeOf(pid);
    const double tick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    while (before && Clock::now() < limit) {
        std::this_thread::sleep_for(500ms);
        const auto after = processorTimeOf(pid);
        if (!after) return false;
        if (after->total() - before->total() <= tick) return true;
        before = after;
    }
    return false;
}

// ---- The programs ------------------------------------------------------------------------------

/// The bare Qt Widgets program idling in its event loop, once it has settled; nothing when it does
/// not. Killed when the process object goes.
std::optional<ChildProcess> idleBareQtProgram() {
    auto program = ChildProcess::spawn(CORVALE_BARE_QT, {"--idle"}, ChildProcess::Output::discarded);
    if (!program || !settles(program->pid())) return std::nullopt;
    return std::move(*program);
}

/// Puts the file at `file` on CLIPBOARD under `target` from an xclip that forks to serve it and
/// returns once it owns the clipboard, as a copy in another application does.
bool copyWithXclip(const std::filesystem::path& file, const std::string& target) {
    return corvale::testing::runToEnd(
               "/bin/sh", {"-c", "xclip -selection clipboard -t \"$0\" -i \"$1\" >/dev/null", target, file.string()})
               .exitStatus == std::optional<int>(0);
}

// ---- What is copied ----------------------------------------------------------------------------

/// A PNG image of `side` x `side` RGB pixels of noise from `seed`, deflated without compression so
/// that its size is known: 3 bytes a pixel and one a row.
Bytes noisePng(int side, std::uint32_t seed) {
    static const std::array<std::uint32_t, 256> crcTable = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t index = 0; index < 256; ++index) {
            std::uint32_t value = index;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            table[index] = value;
        }
        return table;
    }();
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto putBigEndian = [](Bytes& bytes, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    const auto putChunk = [&](const char* type, const Bytes& data) {
        putBigEndian(png, static_cast<std::uint32_t>(data.size()));
        const std::size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t index = start; index < png.size(); ++index)
            crc = crcTable[(crc ^ png[index]) & 0xFF] ^ (crc >> 8);
        putBigEndian(png, crc ^ 0xFFFFFFFFu);
    };
    Bytes header;
    putBigEndian(header, static_cast<std::uint32_t>(side));
    putBigEndian(header, static_cast<std::uint32_t>(side));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    putChunk("IHDR", header);

    Bytes rows;
    rows.reserve(static_cast<std::size_t>(side) * (1 + 3 * static_cast<std::size_t>(side)));
    std::uint32_t noise = seed * 2654435761u + 1;
    for (int row = 0; row < side; ++row) {
        rows.push_back(0);  // no filter
        for (int byte = 0; byte < 3 * side; ++byte) {
            noise = noise * 1664525u + 1013904223u;
            rows.push_back(static_cast<std::uint8_t>(noise >> 24));
        }
    }
    Bytes deflated = {0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t offset = 0; offset < rows.size(); offset += 65535) {
        const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(65535, rows.size() - offset));
        deflated.push_back(offset + length == rows.size() ? 1 : 0);  // stored block, the last one final
        deflated.insert(deflated.end(), {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)});
        deflated.insert(deflated.end(), rows.begin() + static_cast<std::ptrdiff_t>(offset),
                        rows.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }
    putBigEndian(deflated, (b << 16) | a);
    putChunk("IDAT", deflated);
    putChunk("IEND", {});
    return png;
}

/// What the copy benchmarks copy, by argument: a text of 100 bytes, a text of 1 MB and a PNG image of
/// 5 MB. `number` makes every copy differ from the last, so that none is taken for an earlier one.
struct Copied {
    std::string target;
    Bytes data;
};

Copied copiedData(std::int64_t index, std::uint32_t number) {
    const std::string stamp = "copy " + std::to_string(number) + ": ";
    if (index == 2) return {"image/png", noisePng(1291, number)};  // 1291 x (1 + 3 x 1291) bytes: 5.0 MB
    std::string text(index == 0 ? 100 : 1'000'000, ' ');
    for (std::size_t place = 0; place < text.size(); ++place)
        text[place] = place % 60 == 59 ? '\n' : static_cast<char>('a' + place % 23);
    text.replace(0, stamp.size(), stamp);
    return {"UTF8_STRING", corvale::bytesOf(text)};
}

void nameCopiedData(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("text_100B_text_1MB_png_5MB")->Arg(0)->Arg(1)->Arg(2);
}

// ---- Copy to history ---------------------------------------------------------------------------

/// From the moment xclip owns the clipboard with another application's copy to the moment the running
/// application has committed its entry to its SQLite database, as any reader of the history sees it.
/// Each copy lands on a settled application. Counters: the processor time per copy of the application
/// and of the capture helpers it starts, from the start of the copy until the application has settled
/// again, which adds the idle cost of at least half a second to each (about 1 ms), in clock ticks
/// averaged over the copies.
void ApplicationCopyToCommittedEntry(benchmark::State& state) {
    const PrivateSession* session = corvale::bench::privateSessionOrSkip(state);
    if (!session) return;
    session->prepareHistory(0);
    auto application = StartedApplication::start(*session);
    if (!application || !settles(application->pid())) {
        state.SkipWithError("the application did not start");
        return;
    }
    const auto database = session->history().database();
    const auto file = session->home.path / "copied";
    std::uint32_t number = 0;
    ProcessorTime used;
    for (auto _ : state) {
        const Copied copied = copiedData(state.range(0), ++number);
        const auto newest = corvale::testing::newestSequence(database);
        const auto before = processorTimeOf(application->pid());
        if (!newest || !before || !corvale::writeFileAtomically(file, copied.data, 0600)) {
            state.SkipWithError("the history or the application cannot be read");
            return;
        }
        if (!copyWithXclip(file, copied.target)) {
            state.SkipWithError("xclip could not take the clipboard (package xclip)");
            return;
        }
        const auto copiedAt = Clock::now();
        while (corvale::testing::newestSequence(database).value_or(0) <= *newest) {
            if (Clock::now() - copiedAt > 60s) {
                state.SkipWithError("the copy did not reach the history");
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - copiedAt).count());
        const bool settled = settles(application->pid());
        const auto after = processorTimeOf(application->pid());
        if (!settled || !after) {
            state.SkipWithError("the application did not settle after the copy");
            return;
        }
        used.own += after->own - before->own;
        used.children += after->children - before->children;
    }
    const double copies = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = used.total() / copies;
    state.counters["helper_cpu_ms"] = used.children / copies;
}
BENCHMARK(ApplicationCopyToCommittedEntry)
    ->Apply(nameCopiedData)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// The floor of the copy above: `xclip -o` reading the same data from the same kind of owner on the
/// same display; wall time, and the reader's processor time as "child_cpu_ms".
void ApplicationCopyFloorReadWithXclip(benchmark::State& state) {
    const PrivateSession* session = corvale::bench::privateSessionOrSkip(state);
    if (!session) return;
    const Copied copied = copiedData(state.range(0), 1);
    const auto file = session->home.path / "offered";
    if (!corvale::writeFileAtomically(file, copied.data, 0600)) {
        state.SkipWithError("no scratch file");
        return;
    }
    auto owner = ChildProcess::spawn(
        "/bin/sh",
        {"-c", "exec xclip -quiet -selection clipboard -t \"$0\" -i \"$1\" >/dev/null", copied.target, file.string()},
        ChildProcess::Output::discarded);
    bool offered = owner.has_value();
    const auto read = [&] {
        return corvale::testing::runToEnd("/usr/bin/xclip", {"-o", "-selection", "clipboard", "-t", copied.target})
                   .output.size() == copied.data.size();
    };
    const auto limit = Clock::now() + 20s;
    while (offered && !read()) {
        offered = Clock::now() < limit;
        std::this_thread::sleep_for(5ms);
    }
    if (!offered) {
        state.SkipWithError("xclip could not take the clipboard (package xclip)");
        return;
    }
    corvale::bench::measureWithChildren(state, [&] {
        if (!read()) state.SkipWithError("xclip read something else");
    });
}
BENCHMARK(ApplicationCopyFloorReadWithXclip)
    ->Apply(nameCopiedData)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- Idle --------------------------------------------------------------------------------------

/// The window the idle figures watch; they are scaled from it to one minute.
constexpr int idleWindowSeconds = 10;

/// The processor time of the live threads of a process in milliseconds, to the nanosecond
/// (/proc/<pid>/task/<tid>/schedstat), and which threads they are: a thread that ends takes its
/// time with it.
struct ThreadTimes {
    double milliseconds = 0;
    std::set<std::string> threads;
};

std::optional<ThreadTimes> threadTimesOf(pid_t pid) {
    ThreadTimes times;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long nanoseconds = 0;
        if (!(schedstat >> nanoseconds)) continue;  // the thread has just ended
        times.milliseconds += static_cast<double>(nanoseconds) / 1e6;
        times.threads.insert(task.path().filename());
    }
    if (error || times.threads.empty()) return std::nullopt;
    return times;
}

/// Counters per minute of the idle window: the processor time of the process and of the helpers it
/// reaped. The process's own time comes from its threads to the nanosecond, unless a thread ended in
/// the window or the clock ticks counted more than one tick beyond it (a thread came and went); then
/// from the ticks, 60 ms a minute per tick.
void reportIdleProcessorTime(benchmark::State& state, pid_t pid) {
    const double tick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (auto _ : state) {
        const auto before = processorTimeOf(pid);
        const auto threadsBefore = threadTimesOf(pid);
        std::this_thread::sleep_for(std::chrono::seconds(idleWindowSeconds));
        const auto after = processorTimeOf(pid);
        const auto threadsAfter = threadTimesOf(pid);
        if (!before || !after || !threadsBefore || !threadsAfter) {
            state.SkipWithError("the program ended");
            return;
        }
        const double ticked = after->own - before->own;
        double own = threadsAfter->milliseconds - threadsBefore->milliseconds;
        const bool threadEnded = !std::includes(threadsAfter->threads.begin(), threadsAfter->threads.end(),
                                                threadsBefore->threads.begin(), threadsBefore->threads.end());
        if (threadEnded || ticked > own + tick) own = ticked;
        const double children = after->children - before->children;
        state.counters["cpu_ms_per_min"] = (own + children) * 60 / idleWindowSeconds;
        state.counters["helper_cpu_ms_per_min"] = children * 60 / idleWindowSeconds;
    }
}

/// The running application while the clipboard stays as it is: a text copied once, taken into the
/// history, and still offered by its owner. Processor time of the application and of any helper it
/// starts, per minute.
void ApplicationIdlePerMinute(benchmark::State& state) {
    const PrivateSession* session = corvale::bench::privateSessionOrSkip(state);
    if (!session) return;
    session->prepareHistory(0);
    auto application = StartedApplication::start(*session);
    const auto file = session->home.path / "copied";
    if (!application || !corvale::writeFileAtomically(file, corvale::bytesOf("an unchanged clipboard"), 0600) ||
        !copyWithXclip(file, "UTF8_STRING")) {
        state.SkipWithError("the application did not start, or xclip could not copy (package xclip)");
        return;
    }
    const auto limit = Clock::now() + 60s;
    while (!corvale::testing::storesPreview(session->history().database(), "an unchanged clipboard")) {
        if (Clock::now() > limit) {
            state.SkipWithError("the copy did not reach the history");
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (!settles(application->pid())) {
        state.SkipWithError("the application did not settle");
        return;
    }
    reportIdleProcessorTime(state, application->pid());
}
BENCHMARK(ApplicationIdlePerMinute)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/// The floor of the idle application: the bare Qt program idling on the same display.
void ApplicationIdleFloorBareQtPerMinute(benchmark::State& state) {
    if (!corvale::bench::privateSessionOrSkip(state)) return;
    auto program = idleBareQtProgram();
    if (!program) {
        state.SkipWithError("the bare Qt program did not run");
        return;
    }
    reportIdleProcessorTime(state, program->pid());
}
BENCHMARK(ApplicationIdleFloorBareQtPerMinute)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- Memory ------------------------------------------------------------------------------------

/// The memory of the running application with a history of 1,000 or 10,000 entries, once it has
/// loaded it and settled, as "pss_MB" and "anonymous_MB".
void ApplicationMemoryWithHistory(benchmark::State& state) {
    const PrivateSession* session = corvale::bench::privateSessionOrSkip(state);
    if (!session) return;
    session->prepareHistory(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto application = StartedApplication::start(*session);
        const auto memory = application && settles(application->pid()) ? memoryOf(application->pid()) : std::nullopt;
        if (!memory) {
            state.SkipWithError("the application did not start");
            return;
        }
        reportMemory(state, *memory);
    }
}
BENCHMARK(ApplicationMemoryWithHistory)
    ->ArgName("entries")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

/// The floor of the application's memory: the bare Qt program idling on the same display.
void ApplicationMemoryFloorBareQt(benchmark::State& state) {
    if (!corvale::bench::privateSessionOrSkip(state)) return;
    for (auto _ : state) {
        auto program = idleBareQtProgram();
        const auto memory = program ? memoryOf(program->pid()) : std::nullopt;
        if (!memory) {
            state.SkipWithError("the bare Qt program did not run");
            return;
        }
        reportMemory(state, *memory);
    }
}
BENCHMARK(ApplicationMemoryFloorBareQt)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- Start-up to the quick menu ----------------------------------------------------------------

/// The height from which a pop-up of the application is its quick menu showing history rows, rather
/// than an empty menu or one still being laid out: several rows of the default font.
constexpr int populatedMenuHeight = 200;

/// From starting `corvale` with a history of 10,000 entries until its quick menu is mapped with its
/// rows. The menu shortcut (Super+Shift+V) is pressed through XTest every 50 ms until the menu shows,
/// as a user presses it again when nothing happened: until the application has registered it, the
/// key does nothing. A menu that shows while the history still loads holds only a line that says
/// so; like a user, the benchmark closes it (Escape) and asks again. The floor is
/// BM_StartupFloorBareQtProgram.
void ApplicationStartToPopulatedQuickMenu(benchmark::State& state) {
    const PrivateSession* session = corvale::bench::privateSessionOrSkip(state);
    if (!session) return;
    session->prepareHistory(static_cast<int>(state.range(0)));
    corvale::testing::TrayScreen screen;
    // Nothing shown, a menu that is not yet populated (the history is still loading), or the quick
    // menu with its rows.
    enum class Shown { nothing, unpopulatedMenu, populatedMenu };
    const auto shown = [&](pid_t pid) {
        const auto popups = screen.popups(pid);
        for (const auto& popup : popups)
            if (popup.height >= populatedMenuHeight) return Shown::populatedMenu;
        return popups.empty() ? Shown::nothing : Shown::unpopulatedMenu;
    };
    for (auto _ : state) {
        const auto started = Clock::now();
        auto application = StartedApplication::start(*session, false);
        if (!application) {
            state.SkipWithError("the application did not start");
            return;
        }
        auto nextPress = started;
        while (true) {
            const Shown now = shown(application->pid());
            if (now == Shown::populatedMenu) break;
            const auto time = Clock::now();
            if (time - started > 60s) {
                state.SkipWithError("the quick menu did not show (package xdotool)");
                return;
            }
            if (time >= nextPress) {
                const std::string key = now == Shown::nothing ? "super+shift+v" : "Escape";
                (void)corvale::testing::runToEnd("/usr/bin/xdotool", {"key", key});
                nextPress = time + 50ms;
            }
            std::this_thread::sleep_for(2ms);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    }
}
BENCHMARK(ApplicationStartToPopulatedQuickMenu)
    ->ArgName("entries")
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
