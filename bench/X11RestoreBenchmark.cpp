// What a restore costs until the clipboard is the application's: from the menu's choice
// (`HistoryRestoreController::restore`) to another client of a private Xvfb server hearing through
// XFixes that the clipboard has a new owner. The entry is loaded from a real history on its worker
// queue and written through the paste service, as in the running application. Before each restore
// the other client takes the clipboard, as a copy in another application does; that part is not
// timed. The floor is the other client taking the clipboard itself: one SetSelectionOwner and the
// server's notification, which no restore can avoid.
#include "CorvaleCore/app/HistoryPasteService.h"
#include "CorvaleCore/app/HistoryRestoreController.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/paste/PasteService.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/settings/PreferencesFile.h"
#include "tests/support/ClipboardOwnerWatch.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using namespace std::chrono_literals;
using namespace corvale;

constexpr auto patience = 20s;

/// A private display, a history of a few texts, and the restore controller of the application over
/// them; the other client watches the clipboard.
class RestoreBench {
public:
    bool open(benchmark::State& state) {
        try {
            server_ = std::make_unique<testing::XvfbServer>();
        } catch (const std::exception&) {
            return skip(state, "no X display: install Xvfb (package xvfb) to run the restore benchmark");
        }
        ::setenv("DISPLAY", server_->display().c_str(), 1);
        watch_ = std::make_unique<testing::ClipboardOwnerWatch>();
        if (!watch_->isOpen()) return skip(state, "the watching client could not follow the clipboard");
        auto workspace = openWorkspace(*queue_);
        if (!workspace) return skip(state, workspace.error().message);
        auto service = PasteService::make(queue_, "CLIPBOARD", *workspace);
        if (!service) return skip(state, service.error().message);

        BackgroundHistoryStore::Configuration configuration;
        configuration.store.directory = folder_.path() / "history";
        configuration.store.maxItems = 100;
        configuration.store.maxStorageBytes = 10'000'000;
        store_ = BackgroundHistoryStore::make(queue_, std::move(configuration));
        for (int index = 0; index < 3; ++index) {
            const std::string text = "restored text " + std::to_string(index);
            (void)store_->append(
                ClipboardItem(Uuid::random(), ClipboardItem::Kind::text, Date::now(), text, {}, {}, {}, false));
        }
        if (!queue_->runUntil([&] { return store_->items().value().size() == 3; }, patience))
            return skip(state, "the history did not take its entries");

        controller_ = HistoryRestoreController::make({
            .store = store_,
            .settings = SettingsStore::make(PreferencesFile::open(folder_.path() / "preferences.json")),
            .permissions =
                PastePermissionStore::make([] { return true; }, [] { return true; }, [] {}, [] { return true; }),
            .canRestore = [] { return true; },
            .pasteService = historyPasteService(*service),
            .pasteboard = (*service)->pasteboard(),
            .workspace = *workspace,
            .clicks = nullptr,
            .alerts = [](const RestoreAlert&) { return std::size_t{0}; },
            .ownProcess = ::getpid(),
        });
        controller_->start();
        return true;
    }

    /// Restores the entry at `index` as the menu does; true once the clipboard is the application's.
    bool restore(std::size_t index) {
        const HistoryEntry entry = store_->items().value().at(index);
        controller_->restore(entry, nullptr, false, std::nullopt);
        bool owned = false;
        // The watching client hears of the owner while the main queue turns for the completions.
        return queue_->runUntil(
            [&] {
                owned = owned || watch_->waitForAnotherOwner(0ms);
                return owned;
            },
            patience);
    }

    testing::ClipboardOwnerWatch& watch() { return *watch_; }

    ~RestoreBench() {
        controller_.reset();
        if (store_) {
            bool closed = false;
            store_->close([&](bool) { closed = true; });
            (void)queue_->runUntil([&] { return closed; }, patience);
        }
    }

private:
    bool skip(benchmark::State& state, const std::string& why) {
        state.SkipWithError(why.c_str());
        return false;
    }

    testing::TemporaryDirectory folder_;
    std::unique_ptr<testing::XvfbServer> server_;
    std::unique_ptr<testing::ClipboardOwnerWatch> watch_;
    std::shared_ptr<ManualMainQueue> queue_ = std::make_shared<ManualMainQueue>();
    std::shared_ptr<BackgroundHistoryStore> store_;
    std::shared_ptr<HistoryRestoreController> controller_;
};

void RestoreUntilTheClipboardIsOwned(benchmark::State& state) {
    RestoreBench bench;
    if (!bench.open(state)) return;
    std::size_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool taken = bench.watch().takeClipboard();
        state.ResumeTiming();
        if (!taken || !bench.restore(count++ % 3)) {
            state.SkipWithError("the clipboard did not change hands");
            return;
        }
    }
}
BENCHMARK(RestoreUntilTheClipboardIsOwned)->Unit(benchmark::kMillisecond)->UseRealTime();

void TakingTheClipboardFloor(benchmark::State& state) {
    RestoreBench bench;
    if (!bench.open(state)) return;
    for (auto _ : state) {
        if (!bench.watch().takeClipboard()) {
            state.SkipWithError("the clipboard did not change hands");
            return;
        }
    }
}
BENCHMARK(TakingTheClipboardFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
