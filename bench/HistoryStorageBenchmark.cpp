#include "CorvaleCore/storage/HistoryRepository.h"
#include "bench/HistorySamples.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using bench::fillHistory;
using bench::ScratchFolder;
using bench::textRecord;

void BM_CommitOneRecordIntoTenThousand(benchmark::State& state) {
    ScratchFolder folder;
    HistoryRepository repository(HistoryStoragePaths{folder.path});
    if (!repository.open()) std::abort();
    std::vector<HistoryRecord> records = fillHistory(repository, 10000);
    for (auto _ : state) {
        records.insert(records.begin(), textRecord("new copy"));
        records.pop_back();
        if (!repository.commit(records)) std::abort();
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
        run("BEGIN IMMEDIATE");
        run("DELETE FROM entries WHERE seq=(SELECT min(seq) FROM entries)");
        run("INSERT INTO entries(id,created,sensitive,kind,preview,fingerprint,folder,bytes,details) "
            "VALUES(?,?,0,'text',?,?,?,300,?)",
            {Value::text(id), Value::real(record.entry.date.secondsSinceReferenceDate),
             Value::text(record.entry.preview), Value::text(record.fingerprint), Value::text(record.folder),
             Value::blob(record.details)});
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
        std::swap(records[0], records[1]);
        if (!repository.commit(records)) std::abort();
    }
}
BENCHMARK(BM_CommitTwoNewestSwappedInTenThousand)->Unit(benchmark::kMillisecond);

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
    stored.pending.reset();
    for (auto _ : state) {
        auto item = repository.resolve(stored);
        if (!item) std::abort();
        benchmark::DoNotOptimize(item);
    }
    state.SetBytesProcessed(state.iterations() * 10'000'000);
}
BENCHMARK(BM_ResolveTenMegabytePayload)->Unit(benchmark::kMillisecond);

/// One kilobyte of mixed-language text, different for every `index`, with accents and capitals
/// that the search has to see through.
std::string kilobyteOfText(int index) {
    std::string text = "Note " + std::to_string(index) + ": ";
    static constexpr std::string_view phrases[] = {"Le café de la gare ouvre à sept heures. ",
                                                   "Die Straße ist nass und die Brücke gesperrt. ",
                                                   "Meeting moved to Thursday, please confirm. ",
                                                   "El niño compró piñas en el mercado. ",
                                                   "Invoice 4711 was paid in full. ",
                                                   "Ångström units measure tiny distances. "};
    for (std::size_t phrase = static_cast<std::size_t>(index); text.size() < 1000; ++phrase)
        text += phrases[phrase % std::size(phrases)];
    text.resize(1000);
    // Never end inside a character.
    while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(text.back()) >= 0xC0)
        text.pop_back();
    return text;
}

/// Ten thousand stored records of 1 KB text each, newest first; only the oldest one holds "Zürich".
struct TextSearchHistory {
    ScratchFolder folder;
    HistoryRepository repository{HistoryStoragePaths{folder.path}};
    std::vector<HistoryRecord> records;
    std::vector<std::string> texts;

    TextSearchHistory() {
        if (!repository.open()) std::abort();
        for (int index = 0; index < 10000; ++index) {
            std::string text = kilobyteOfText(index);
            if (index == 9999) text.insert(0, "Tram to Zürich. ");
            texts.push_back(text);
            records.push_back(textRecord("note", bytesOf(text)));
        }
        if (!repository.commit(records)) std::abort();
        records = *repository.load();
    }

    /// Built once and shared, so that both benchmarks read the same bytes and the history is not
    /// written again for every round of measurement.
    static TextSearchHistory& shared() {
        static TextSearchHistory history;
        return history;
    }
};

/// The search of the history window: the query prepared once, then every record, newest first, in
/// one read transaction, the flag read before each one; the query differs from the stored text in
/// case and accents.
void BM_TextSearchTenThousandKilobyteRecords(benchmark::State& state) {
    TextSearchHistory& history = TextSearchHistory::shared();
    const CancellationFlag cancellation;
    const LocalizedTextQuery query("ZURICH");
    for (auto _ : state) {
        auto reading = history.repository.beginReading();
        if (!reading) std::abort();
        std::vector<Uuid> found;
        for (const HistoryRecord& record : history.records) {
            if (cancellation.isCancelled()) break;
            auto matches = history.repository.textMatches(record, query, cancellation);
            if (!matches) std::abort();
            if (*matches) found.push_back(record.entry.id);
        }
        if (found.size() != 1 || found.front() != history.records.back().entry.id) std::abort();
    }
}
BENCHMARK(BM_TextSearchTenThousandKilobyteRecords)->Unit(benchmark::kMillisecond);

/// The floor of the search above: a plain byte scan for the exact stored spelling over the same
/// texts, already in memory.
void BM_MemmemScanOfTheSameTenThousandTexts(benchmark::State& state) {
    const TextSearchHistory& history = TextSearchHistory::shared();
    constexpr std::string_view needle = "Zürich";
    for (auto _ : state) {
        int found = 0;
        for (const std::string& text : history.texts)
            found += ::memmem(text.data(), text.size(), needle.data(), needle.size()) != nullptr;
        if (found != 1) std::abort();
    }
}
BENCHMARK(BM_MemmemScanOfTheSameTenThousandTexts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvale
