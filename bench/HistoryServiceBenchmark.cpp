#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/history/ClipboardStore.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "bench/HistorySamples.h"

#include <benchmark/benchmark.h>

#include <string.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace corvale {
namespace {

using bench::fillHistory;
using bench::ScratchFolder;
using bench::textRecord;
using namespace std::chrono_literals;

constexpr int historySize = 200;

BackgroundHistoryStore::Configuration configurationFor(const ScratchFolder& folder, std::int64_t maxItems) {
    BackgroundHistoryStore::Configuration configuration;
    configuration.store.directory = folder.path;
    configuration.store.maxItems = maxItems;
    configuration.store.maxStorageBytes = 1'000'000'000;
    return configuration;
}

/// Commits a history of `count` small text records into `folder`.
void storeHistory(const ScratchFolder& folder, int count) {
    HistoryRepository repository(HistoryStoragePaths{folder.path});
    if (!repository.open()) std::abort();
    fillHistory(repository, count);
}

/// One copy from the monitor's hand-over (`append`) until its entry is published on the main queue:
/// admission, the worker and staging queues, the commit into a full history of 200 entries
/// (the oldest goes) and the publication.
void BM_CaptureFromAppendToPublishedEntry(benchmark::State& state) {
    ScratchFolder folder;
    storeHistory(folder, historySize);
    auto mainQueue = std::make_shared<ManualMainQueue>();
    auto store = BackgroundHistoryStore::make(mainQueue, configurationFor(folder, historySize));
    if (!mainQueue->runUntil([&] { return !store->isLoading().value(); }, 60s)) std::abort();
    std::int64_t index = 0;
    for (auto _ : state) {
        const ClipboardItem item(Uuid::random(), ClipboardItem::Kind::text, Date::now(),
                                 "copy " + std::to_string(index++), {}, {}, {}, false);
        if (!store->append(item)) std::abort();
        const auto published = [&] {
            const auto& items = store->items().value();
            return !items.empty() && items.front().id == item.id();
        };
        if (!mainQueue->runUntil(published, 60s)) std::abort();
    }
}
BENCHMARK(BM_CaptureFromAppendToPublishedEntry)->Unit(benchmark::kMillisecond);

/// The floor of the capture above: the repository's commit of one new record into the same full
/// history, on the calling thread, without staging, queues or publication.
void BM_CaptureFloorRepositoryCommit(benchmark::State& state) {
    ScratchFolder folder;
    HistoryRepository repository(HistoryStoragePaths{folder.path});
    if (!repository.open()) std::abort();
    std::vector<HistoryRecord> records = fillHistory(repository, historySize);
    for (auto _ : state) {
        records.insert(records.begin(), textRecord("new copy"));
        records.pop_back();
        if (!repository.commit(records)) std::abort();
        records.front().pending.reset();
    }
}
BENCHMARK(BM_CaptureFloorRepositoryCommit)->Unit(benchmark::kMillisecond);

/// Start-up: a new background store takes the lock, loads 10,000 records, commits nothing and
/// publishes them all on the main queue; then it closes, releasing the lock for the next round.
void BM_LoadAndPublishTenThousandRecords(benchmark::State& state) {
    ScratchFolder folder;
    storeHistory(folder, 10000);
    for (auto _ : state) {
        auto mainQueue = std::make_shared<ManualMainQueue>();
        auto store = BackgroundHistoryStore::make(mainQueue, configurationFor(folder, 10000));
        if (!mainQueue->runUntil([&] { return store->items().value().size() == 10000; }, 60s)) std::abort();
        state.PauseTiming();
        std::optional<bool> closed;
        store->close([&](bool done) { closed = done; });
        if (!mainQueue->runUntil([&] { return closed.has_value(); }, 60s) || !*closed) std::abort();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadAndPublishTenThousandRecords)->Unit(benchmark::kMillisecond);

/// The floor of the start-up above: opening the database and loading the same 10,000 records with
/// the repository alone.
void BM_LoadFloorRepositoryLoad(benchmark::State& state) {
    ScratchFolder folder;
    storeHistory(folder, 10000);
    for (auto _ : state) {
        HistoryRepository repository(HistoryStoragePaths{folder.path});
        if (!repository.open()) std::abort();
        auto records = repository.load();
        if (!records || records->size() != 10000) std::abort();
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_LoadFloorRepositoryLoad)->Unit(benchmark::kMillisecond);

/// Reads every file under `folder` whose name `select` accepts and returns the bytes read.
std::int64_t readFilesUnder(const std::filesystem::path& folder,
                            const std::function<bool(const std::filesystem::path&)>& select) {
    std::int64_t total = 0;
    std::vector<char> buffer(1 << 16);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || !select(entry.path())) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || file.gcount() > 0)
            total += file.gcount();
    }
    return total;
}

/// The other floor of the start-up: reading the same database's bytes from its file, without SQLite.
void BM_LoadFloorReadDatabaseFile(benchmark::State& state) {
    ScratchFolder folder;
    storeHistory(folder, 10000);
    const auto database = HistoryStoragePaths{folder.path}.database();
    for (auto _ : state) {
        const std::int64_t read = readFilesUnder(folder.path, [&](const auto& path) { return path == database; });
        if (read != static_cast<std::int64_t>(std::filesystem::file_size(database))) std::abort();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(database)));
}
BENCHMARK(BM_LoadFloorReadDatabaseFile)->Unit(benchmark::kMillisecond);

/// 10,000 texts of 1,000 bytes, the only one holding "Néédle" being the last.
std::vector<Bytes> searchTexts() {
    std::vector<Bytes> texts;
    for (int index = 0; index < 10000; ++index) {
        std::string text = "record " + std::to_string(index) + " ";
        if (index == 9999) text += "Néédle ";
        text.resize(1000, 'h');
        texts.push_back(bytesOf(text));
    }
    return texts;
}

/// The search texts as records in payload files, the oldest holding the match.
void storeSearchHistory(const ScratchFolder& folder) {
    std::vector<HistoryRecord> records;
    for (Bytes& text : searchTexts())
        records.push_back(textRecord("record", std::move(text)));
    HistoryRepository repository(HistoryStoragePaths{folder.path});
    if (!repository.open() || !repository.commit(records)) std::abort();
}

/// The search history, made once for every benchmark that reads it: 10,000 payload files written
/// durably take minutes.
const ScratchFolder& searchHistory() {
    static const ScratchFolder folder;
    static const bool stored = (storeSearchHistory(folder), true);
    (void)stored;
    return folder;
}

/// The history window's search over 10,000 records of 1 KB text whose only match is the oldest:
/// every record's text is read from its payload file, checked and matched ignoring case and accents.
void BM_TextSearchTenThousandRecords(benchmark::State& state) {
    const ScratchFolder& folder = searchHistory();
    ClipboardStore::Configuration configuration;
    configuration.directory = folder.path;
    configuration.maxItems = 10000;
    configuration.maxStorageBytes = 1'000'000'000;
    const auto store = ClipboardStore::make(std::move(configuration));
    const auto oldest = store->records().back().entry.id;
    const CancellationFlag running;
    for (auto _ : state) {
        if (store->searchText(" needle ", running) != std::set<Uuid>{oldest}) std::abort();
    }
}
BENCHMARK(BM_TextSearchTenThousandRecords)->Unit(benchmark::kMillisecond);

/// The floor of the search above: a plain, exact `memmem` scan of the same bytes in memory.
void BM_TextSearchFloorMemmem(benchmark::State& state) {
    const std::vector<Bytes> texts = searchTexts();
    const std::string needle = "Néédle";
    for (auto _ : state) {
        int found = 0;
        for (const Bytes& text : texts)
            found += ::memmem(text.data(), text.size(), needle.data(), needle.size()) != nullptr ? 1 : 0;
        if (found != 1) std::abort();
    }
}
BENCHMARK(BM_TextSearchFloorMemmem)->Unit(benchmark::kMillisecond);

/// The other floor of the search: reading the same 10,000 payload files, without looking at them.
void BM_TextSearchFloorReadPayloadFiles(benchmark::State& state) {
    const auto payloads = HistoryStoragePaths{searchHistory().path}.payloadRoot();
    for (auto _ : state) {
        if (readFilesUnder(payloads, [](const auto&) { return true; }) != 10000 * 1000) std::abort();
    }
}
BENCHMARK(BM_TextSearchFloorReadPayloadFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvale
