/*
 * Adapts a shared `BackgroundHistoryStore` to the `HistoryRestoreSource` interface by forwarding
 * each call to the store, which does the work and receives the completions. The adapter's one
 * piece of state is its pointer to that store.
 */
#include "Corvale/restore/HistoryRestoreSource.h"

namespace corvale {

namespace {

class BackgroundStoreSource final : public HistoryRestoreSource {
public:
    explicit BackgroundStoreSource(std::shared_ptr<BackgroundHistoryStore> store) : store_(std::move(store)) {}

    // Read from the store on each call; no copy of the entries is kept here.
    [[nodiscard]] const std::vector<HistoryEntry>& items() const override { return store_->items().value(); }
    void resolve(Uuid id, bool forClipboard, std::function<void(Result<ClipboardItem>)> completion) override {
        store_->resolve(id, forClipboard, std::move(completion));
    }
    void remove(Uuid id) override { store_->remove(id); }
    void releaseClipboardLease(std::string token) override { store_->releaseClipboardLease(std::move(token)); }
    void swapLatestEntries(Uuid first, Uuid second, std::function<void(bool)> completion) override {
        store_->swapLatestEntries(first, second, std::move(completion));
    }
    void undoLatestSwap(Uuid first, Uuid second) override { store_->undoLatestSwap(first, second); }
    void clipboardDidPublish(std::optional<std::string> token, std::int64_t changeCount) override {
        store_->clipboardDidPublish(std::move(token), changeCount);
    }

private:
    // Shared ownership keeps the store alive as long as this source; `const` fixes the pointer,
    // not the store's contents.
    const std::shared_ptr<BackgroundHistoryStore> store_;
};

}  // namespace

// `store` must not be null, as the methods dereference it without a check.
std::shared_ptr<HistoryRestoreSource> historyRestoreSource(std::shared_ptr<BackgroundHistoryStore> store) {
    return std::make_shared<BackgroundStoreSource>(std::move(store));
}

}  // namespace corvale
