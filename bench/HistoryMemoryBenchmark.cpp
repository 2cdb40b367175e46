// The memory the running history store holds for a history of 10,000 records, next to the bytes of
// what it has to keep at hand: each entry's identifier, date, kind, flags, size, preview, types and
// file URLs as plain data.
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "bench/HistorySamples.h"
#include "tests/support/ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace corvale {
namespace {

using namespace std::chrono_literals;

constexpr int historySize = 10000;

/// The bytes of the published entries' fields as plain data, without any container around them.
std::int64_t entryBytes(const std::vector<HistoryEntry>& entries) {
    std::int64_t total = 0;
    for (const HistoryEntry& entry : entries) {
        // identifier, date, kind, sensitivity, storage bytes
        total += 16 + 8 + 1 + 1 + 8 + static_cast<std::int64_t>(entry.preview.size());
        for (const std::string& type : entry.types)
            total += static_cast<std::int64_t>(type.size());
        for (const FileUrl& url : entry.fileURLs)
            total += static_cast<std::int64_t>(url.absoluteString().size());
    }
    return total;
}

/// Counters in megabytes: the resident memory the loaded store (its records on the worker and the
/// entries published on the main queue) adds to the process, and the floor, the entries' bytes.
void ResidentMemoryOfTheStoreWithTenThousandRecords(benchmark::State& state) {
    if (!testing::residentMemoryIsMeaningful) {
        state.SkipWithError("resident memory means nothing under AddressSanitizer");
        return;
    }
    bench::ScratchFolder folder;
    {
        HistoryRepository repository(HistoryStoragePaths{folder.path});
        if (!repository.open()) std::abort();
        bench::fillHistory(repository, historySize);
    }
    for (auto _ : state) {
        const std::int64_t before = testing::residentBytesHeld();
        auto mainQueue = std::make_shared<ManualMainQueue>();
        BackgroundHistoryStore::Configuration configuration;
        configuration.store.directory = folder.path;
        configuration.store.maxItems = historySize;
        configuration.store.maxStorageBytes = 1'000'000'000;
        auto store = BackgroundHistoryStore::make(mainQueue, std::move(configuration));
        if (!mainQueue->runUntil([&] { return store->items().value().size() == historySize; }, 60s)) std::abort();
        state.counters["store_MB"] = static_cast<double>(testing::residentBytesHeld() - before) / 1e6;
        state.counters["entries_MB"] = static_cast<double>(entryBytes(store->items().value())) / 1e6;
        std::optional<bool> closed;
        store->close([&](bool done) { closed = done; });
        if (!mainQueue->runUntil([&] { return closed.has_value(); }, 60s)) std::abort();
    }
}
BENCHMARK(ResidentMemoryOfTheStoreWithTenThousandRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvale
