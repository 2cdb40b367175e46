// The history window over a history of 10,000 entries: opening it and typing a search, each next to
// a bare QTableView that shows and filters the same previews (the floor). Runs on Qt's offscreen
// platform unless another is chosen.
#include "Corvale/windows/HistoryCleanupView.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "bench/HistorySamples.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QTableView>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace corvale {
namespace {

using namespace std::chrono_literals;

constexpr int historySize = 10'000;
const QSize windowSize(1060, 520);
/// The keystrokes typed: a query growing letter by letter, then cleared.
const std::vector<std::string> keystrokes{"r", "re", "rec", "reco", "record 9", ""};

/// One history of `historySize` entries, loaded once for every benchmark of this program.
struct LoadedHistory {
    bench::ScratchFolder folder;
    std::shared_ptr<ManualMainQueue> mainQueue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<BackgroundHistoryStore> store;
    std::shared_ptr<AppRestartService> lifecycle;

    LoadedHistory() {
        {
            HistoryRepository repository(HistoryStoragePaths{folder.path});
            if (!repository.open()) std::abort();
            (void)bench::fillHistory(repository, historySize);
        }
        BackgroundHistoryStore::Configuration configuration;
        configuration.store.directory = folder.path;
        configuration.store.maxItems = historySize;
        configuration.store.maxStorageBytes = 1'000'000'000;
        store = BackgroundHistoryStore::make(mainQueue, std::move(configuration));
        if (!mainQueue->runUntil([&] { return store->items().value().size() == historySize; }, 120s)) std::abort();
        lifecycle = AppRestartService::make(mainQueue, {});
    }

    static LoadedHistory& shared() {
        static LoadedHistory history;
        return history;
    }
};

/// Lays the widget out and paints it, as its first showing does.
void present(QWidget& widget) {
    widget.resize(windowSize);
    widget.show();
    QCoreApplication::processEvents();
    widget.repaint();
}

/// The bare floor: the previews in a plain model, filtered by a plain containment test.
class PreviewModel final : public QAbstractTableModel {
public:
    explicit PreviewModel(const std::vector<HistoryEntry>& entries) {
        all_.reserve(entries.size());
        for (const HistoryEntry& entry : entries)
            all_.push_back(QString::fromStdString(entry.preview));
        shown_ = all_;
    }
    void filter(const QString& query) {
        beginResetModel();
        shown_.clear();
        for (const QString& preview : all_)
            if (query.isEmpty() || preview.contains(query, Qt::CaseInsensitive)) shown_.push_back(preview);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(shown_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || index.column() != 2) return {};
        return shown_[static_cast<std::size_t>(index.row())];
    }

private:
    std::vector<QString> all_;
    std::vector<QString> shown_;
};

void BM_HistoryWindowOpens(benchmark::State& state) {
    LoadedHistory& history = LoadedHistory::shared();
    for (auto _ : state) {
        HistoryCleanupView view(history.store, history.store, history.lifecycle);
        present(view);
        benchmark::DoNotOptimize(view.rows().size());
    }
}
BENCHMARK(BM_HistoryWindowOpens)->Unit(benchmark::kMillisecond);

void BM_FloorBareTableOpens(benchmark::State& state) {
    LoadedHistory& history = LoadedHistory::shared();
    for (auto _ : state) {
        PreviewModel model(history.store->items().value());
        QTableView table;
        table.setModel(&model);
        present(table);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_FloorBareTableOpens)->Unit(benchmark::kMillisecond);

/// The main thread's cost of each keystroke: filtering, sorting, the table's reset and repaint, and
/// starting the next text search (which runs on the history's worker, not timed; its answers are
/// taken between iterations).
void BM_HistoryWindowTypesASearch(benchmark::State& state) {
    LoadedHistory& history = LoadedHistory::shared();
    HistoryCleanupView view(history.store, history.store, history.lifecycle);
    present(view);
    for (auto _ : state) {
        for (const std::string& text : keystrokes) {
            view.setSearchText(text);
            view.repaint();
        }
        state.PauseTiming();
        history.mainQueue->runUntilIdle();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keystrokes.size()));
    history.mainQueue->runUntil([&] { return view.matchedQuery() == view.query(); }, 60s);
}
BENCHMARK(BM_HistoryWindowTypesASearch)->Unit(benchmark::kMillisecond);

void BM_FloorBareTableFilters(benchmark::State& state) {
    LoadedHistory& history = LoadedHistory::shared();
    PreviewModel model(history.store->items().value());
    QTableView table;
    table.setModel(&model);
    present(table);
    for (auto _ : state) {
        for (const std::string& text : keystrokes) {
            model.filter(QString::fromStdString(text));
            table.repaint();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keystrokes.size()));
}
BENCHMARK(BM_FloorBareTableFilters)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvale

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
