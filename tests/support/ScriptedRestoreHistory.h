#pragma once

#include "CorvaleCore/history/HistoryRestoreSource.h"

#include <utility>
#include <vector>

namespace corvale::testing {

/// A history for the restore controller whose loads and swaps wait until the test answers them, and
/// which records what it is told. Test thread only.
class ScriptedRestoreHistory final : public HistoryRestoreSource {
public:
    struct Load {
        Uuid id;
        bool forClipboard = false;
        std::function<void(Result<ClipboardItem>)> completion;
    };
    struct Swap {
        Uuid first;
        Uuid second;
        std::function<void(bool)> completion;
    };

    [[nodiscard]] const Observable<std::vector<HistoryEntry>>& items() const override { return items_; }
    void resolve(Uuid id, bool forClipboard, std::function<void(Result<ClipboardItem>)> completion) override {
        loads.push_back({id, forClipboard, std::move(completion)});
    }
    void remove(Uuid id) override { removed.push_back(id); }
    void releaseClipboardLease(std::string token) override { released.push_back(std::move(token)); }
    void swapLatestEntries(Uuid first, Uuid second, std::function<void(bool)> completion) override {
        swaps.push_back({first, second, std::move(completion)});
    }
    void undoLatestSwap(Uuid first, Uuid second) override { undone.emplace_back(first, second); }
    void clipboardDidPublish(std::optional<std::string> token, std::int64_t changeCount) override {
        published.emplace_back(std::move(token), changeCount);
    }

    /// Answers the oldest waiting load; false when none waits.
    bool finishLoad(Result<ClipboardItem> result) {
        if (loads.empty()) return false;
        auto completion = std::move(loads.front().completion);
        loads.erase(loads.begin());
        completion(std::move(result));
        return true;
    }

    /// Answers the oldest waiting swap; false when none waits.
    bool finishSwap(bool swapped) {
        if (swaps.empty()) return false;
        auto completion = std::move(swaps.front().completion);
        swaps.erase(swaps.begin());
        completion(swapped);
        return true;
    }

    /// Shows `shown` as the history.
    void setEntries(std::vector<HistoryEntry> shown) { items_.set(std::move(shown)); }
    /// The entries shown, newest first.
    [[nodiscard]] const std::vector<HistoryEntry>& entries() const { return items_.value(); }

    std::vector<Load> loads;
    std::vector<Swap> swaps;
    std::vector<Uuid> removed;
    std::vector<std::string> released;
    std::vector<std::pair<Uuid, Uuid>> undone;
    std::vector<std::pair<std::optional<std::string>, std::int64_t>> published;

private:
    Observable<std::vector<HistoryEntry>> items_{{}};
};

}  // namespace corvale::testing
