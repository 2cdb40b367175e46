/*
 * Measures single storage operations against a history of 10,000 small records: committing a new
 * record, committing two kinds of reorder and loading everything, plus resolving one 10 MB
 * payload. Each benchmark fills its own scratch folder before its timed loop, so the setup is not
 * counted. The commit benchmarks carry their state from one iteration to the next and keep the
 * record count constant, so later iterations work on a history of the same size.
 */
#include "CorvaleCore/storage/HistoryRepository.h"
#include "bench/HistorySamples.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using bench::fillHistory;
using bench::ScratchFolder;
using bench::textRecord;

// Each iteration commits the full list with one new record in front and the oldest gone. Shifting
// the vector and building the record fall inside the timed loop too.
void BM_CommitOneRecordIntoTenThousand(benchmark::State& state) {
    ScratchFolder folder;
    HistoryRepository repository(HistoryStoragePaths{folder.path});
    if (!repository.open()) std::abort();
    std::vector<HistoryRecord> records = fillHistory(repository, 10000);
    for (auto _ : state) {
        records.insert(records.begin(), textRecord("new copy"));
        // The insert made 10,001 records; dropping the last, which is the oldest, returns to
        // 10,000.
        records.pop_back();
        if (!repository.commit(records)) std::abort();
        // The record stays in the list for later iterations, so its item is released once
        // committed rather than carried into the next commit.
        records.front().pending.reset();
    }
}
BENCHMARK(BM_CommitOneRecordIntoTenThousand)->Unit(benchmark::kMillisecond);

/// The floor of the commit above: the same rows changed through bare statements on the same
/// database (one entry and its representation in, the oldest out), with nothing else around them.
void BM_BareDatabaseCommitOneRowIntoTenThousand(benchmark::State& state) {
    ScratchFolder folder;
    HistoryRepository repository(HistoryStoragePaths{folder.path});
    if (!repository.open()) std::abort();
    fillHistory(repository, 10000);
    // Closed before the database is opened directly, so the timed statements run on the only
    // connection this benchmark holds.
    repository.close();
    auto database = HistoryDatabase::open(HistoryStoragePaths{folder.path}.database());
    if (!database) std::abort();
    using Value = HistoryDatabase::Value;
    const auto run = [&](std::string_view sql, std::initializer_list<Value> values = {}) {
        if (!(*database)->rows(sql, values)) std::abort();
    };
    for (auto _ : state) {
        const HistoryRecord record = textRecord("new copy");
        const std::string id = record.entry.id.string();
        // One explicit transaction spans the delete and both inserts, so an iteration pays for one
        // commit instead of three. IMMEDIATE takes the write lock at the start.
        run("BEGIN IMMEDIATE");
        // The lowest seq belongs to the oldest entry. One row leaves for each that enters, which
        // keeps the table at 10,000.
        run("DELETE FROM entries WHERE seq=(SELECT min(seq) FROM entries)");
        run("INSERT INTO entries(id,created,sensitive,kind,preview,fingerprint,folder,bytes,details) "
            "VALUES(?,?,0,'text',?,?,?,300,?)",
            {Value::text(id), Value::real(record.entry.date.secondsSinceReferenceDate),
             Value::text(record.entry.preview), Value::text(record.fingerprint), Value::text(record.folder),
             Value::blob(record.details)});
        // Binds the same id as the entry above, which ties the representation to it.
        run("INSERT INTO representations VALUES(?,0,0,'public.utf8-plain-text',8,?,NULL,?)",
            {Value::text(id), Value::blob(bytesOf("new copy")), Value::text(std::string(64, '0'))});
        run("COMMIT");
    }
}
BENCHMARK(BM_BareDatabaseCommitOneRowIntoTenThousand)->Unit(benchmark::kMillisecond);

/// A reorder that changes every seq: the oldest record moves to the top.
void BM_CommitOldestRecordMovedToTheTopOfTenThousand(benchmark::State& state) {
    ScratchFolder folder;
    HistoryRepository repository(HistoryStoragePaths{folder.path});
    if (!repository.open()) std::abort();
    std::vector<HistoryRecord> records = fillHistory(repository, 10000);
    for (auto _ : state) {
        // Rotating through reverse iterators moves the last element to the front and shifts the
        // others back by one: a b c d becomes d a b c. Each iteration therefore moves a different
        // record until the list has gone full circle.
        std::rotate(records.rbegin(), records.rbegin() + 1, records.rend());
        if (!repository.commit(records)) std::abort();
    }
}
BENCHMARK(BM_CommitOldestRecordMovedToTheTopOfTenThousand)->Unit(benchmark::kMillisecond);

/// The everyday reorder: the two newest records change places.
void BM_CommitTwoNewestSwappedInTenThousand(benchmark::State& state) {
    ScratchFolder folder;
    HistoryRepository repository(HistoryStoragePaths{folder.path});
    if (!repository.open()) std::abort();
    std::vector<HistoryRecord> records = fillHistory(repository, 10000);
    for (auto _ : state) {
        // A second swap restores the first order, but every commit still differs from the order
        // stored just before it.
        std::swap(records[0], records[1]);
        if (!repository.commit(records)) std::abort();
    }
}
BENCHMARK(BM_CommitTwoNewestSwappedInTenThousand)->Unit(benchmark::kMillisecond);

// The loaded records are destroyed at the end of each iteration, so freeing them is part of the
// figure.
void BM_LoadTenThousandRecords(benchmark::State& state) {
    ScratchFolder folder;
    HistoryRepository repository(HistoryStoragePaths{folder.path});
    if (!repository.open()) std::abort();
    fillHistory(repository, 10000);
    for (auto _ : state) {
        auto records = repository.load();
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_LoadTenThousandRecords)->Unit(benchmark::kMillisecond);

void BM_ResolveTenMegabytePayload(benchmark::State& state) {
    ScratchFolder folder;
    HistoryRepository repository(HistoryStoragePaths{folder.path});
    if (!repository.open()) std::abort();
    const HistoryRecord record = textRecord("large", Bytes(10'000'000, 'x'));
    if (!repository.commit({record})) std::abort();
    HistoryRecord stored = record;
    // The copy gives up its in-memory item, leaving a record that describes the payload without
    // holding its 10 MB.
    stored.pending.reset();
    for (auto _ : state) {
        auto item = repository.resolve(stored);
        if (!item) std::abort();
        benchmark::DoNotOptimize(item);
    }
    // Turns the time into a throughput: 3 iterations count as 30,000,000 bytes.
    state.SetBytesProcessed(state.iterations() * 10'000'000);
}
BENCHMARK(BM_ResolveTenMegabytePayload)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvale
