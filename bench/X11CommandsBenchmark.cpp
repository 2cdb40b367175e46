// What the command line costs a script, against the running `corvale` program in the benchmarks'
// private session: `corvale list` over a history of 10,000 entries next to sqlite3 printing the same
// columns from the same database, and `corvale get` of a 10 MB entry next to cat of its payload file.
// Each run takes the whole process, from its start to the end of its output.
#include "bench/PrivateSession.h"
#include "bench/StartedApplication.h"

#include "CorvaleCore/storage/HistoryRepository.h"
#include "tests/support/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using corvale::bench::PrivateSession;
using corvale::bench::StartedApplication;
using corvale::testing::runToEnd;
namespace fs = std::filesystem;

// Serves both as the number of entries prepared and as the number of output lines demanded, so the
// two list benchmarks hold only while each entry prints exactly one line.
constexpr int listedEntries = 10'000;
constexpr std::size_t largeEntryBytes = 10'000'000;

/// Replaces the history with one text entry of 10 MB; its id.
std::string prepareLargeEntry(const PrivateSession& session) {
    // Empties the history first, so that the entry committed below is the only one and
    // largestPayloadFile can find its data by size alone.
    session.prepareHistory(0);
    corvale::HistoryRepository repository(session.history());
    if (!repository.open()) std::abort();
    corvale::HistoryRecord record = corvale::bench::textRecord("a large entry", corvale::Bytes(largeEntryBytes, 'x'));
    record.byteCount = static_cast<std::int64_t>(largeEntryBytes);
    if (!repository.commit({record})) std::abort();
    // The braced list given to commit holds a copy, so the record still has its id here. The
    // repository closes on return, before the caller starts the application or cat.
    return record.entry.id.string();
}

/// The largest payload file of the history: the large entry's data.
fs::path largestPayloadFile(const PrivateSession& session) {
    // Stays empty when no regular file holds at least one byte; cat then fails on the empty path
    // and its benchmark is skipped.
    fs::path largest;
    std::uintmax_t size = 0;
    for (const auto& file : fs::recursive_directory_iterator(session.history().payloadRoot())) {
        if (file.is_regular_file() && file.file_size() > size) {
            size = file.file_size();
            largest = file.path();
        }
    }
    return largest;
}

// Counts newline characters, so a last line without one is left out: "a\nb" gives 1.
std::size_t linesOf(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void CommandListTenThousandEntries(benchmark::State& state) {
    const PrivateSession* session = corvale::bench::privateSessionOrSkip(state);
    if (!session) return;
    session->prepareHistory(listedEntries);
    // Held in a local so that the application outlives the loop; its start comes before the loop
    // and is not timed.
    auto application = StartedApplication::start(*session);
    if (!application) return state.SkipWithError("the application did not start");
    for (auto _ : state) {
        const auto listed = runToEnd(CORVALE_APPLICATION, {"list"});
        // An empty exit status also differs from 0 and counts as failure. The check runs inside
        // the timed loop, here and in the sqlite3 floor alike, so its cost falls on both figures.
        if (listed.exitStatus != std::optional<int>(0) || linesOf(listed.output) != listedEntries)
            return state.SkipWithError(("corvale list did not list the history: " + listed.errors).c_str());
    }
}
// Real time, because the work is done in other processes, whose CPU time the benchmark's own main
// thread does not show.
BENCHMARK(CommandListTenThousandEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

void CommandListFloorSqlite(benchmark::State& state) {
    const PrivateSession* session = corvale::bench::privateSessionOrSkip(state);
    if (!session) return;
    session->prepareHistory(listedEntries);
    const std::string database = session->history().database().string();
    for (auto _ : state) {
        // Reads the database file directly, with no application started. A newline inside a
        // preview would add a line and fail the count below.
        const auto listed = runToEnd("/usr/bin/sqlite3", {"-readonly", "-separator", "\t", database,
                                                          "SELECT id, kind, preview FROM entries ORDER BY seq DESC"});
        if (listed.exitStatus != std::optional<int>(0) || linesOf(listed.output) != listedEntries)
            return state.SkipWithError(("sqlite3 did not list the history: " + listed.errors).c_str());
    }
}
BENCHMARK(CommandListFloorSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

void CommandGetTenMegabyteEntry(benchmark::State& state) {
    const PrivateSession* session = corvale::bench::privateSessionOrSkip(state);
    if (!session) return;
    const std::string id = prepareLargeEntry(*session);
    auto application = StartedApplication::start(*session);
    if (!application) return state.SkipWithError("the application did not start");
    for (auto _ : state) {
        const auto got = runToEnd(CORVALE_APPLICATION, {"get", id});
        // The size must match to the byte: one added newline would give 10,000,001 and end the
        // benchmark with an error.
        if (got.exitStatus != std::optional<int>(0) || got.output.size() != largeEntryBytes)
            return state.SkipWithError(("corvale get did not write the entry: " + got.errors).c_str());
    }
}
BENCHMARK(CommandGetTenMegabyteEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

void CommandGetFloorCatPayload(benchmark::State& state) {
    const PrivateSession* session = corvale::bench::privateSessionOrSkip(state);
    if (!session) return;
    (void)prepareLargeEntry(*session);
    // Looked up once, after the entry is committed and before timing, so the directory walk is not
    // part of the floor.
    const fs::path payload = largestPayloadFile(*session);
    for (auto _ : state) {
        const auto read = runToEnd("/bin/cat", {payload.string()});
        // Holds only while the payload file stores the text byte for byte, with no header or
        // compression.
        if (read.exitStatus != std::optional<int>(0) || read.output.size() != largeEntryBytes)
            return state.SkipWithError("cat did not read the payload file");
    }
}
BENCHMARK(CommandGetFloorCatPayload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
