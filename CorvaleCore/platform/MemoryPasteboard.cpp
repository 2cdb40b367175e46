/*
 * Keeps a clipboard's items in process memory and tells observers when they are replaced. Provided
 * items and written items become the same kind of read-only item and go through one replacement
 * step, which swaps the contents and raises the count under one mutex, then calls the observers
 * with no lock held. The contents and the observer list have separate mutexes, which are never
 * held together.
 */
#include "CorvaleCore/platform/MemoryPasteboard.h"

#include <algorithm>

namespace corvale {

namespace {

class ProvidedPasteboardItem final : public PasteboardItem {
public:
    explicit ProvidedPasteboardItem(MemoryPasteboard::ProvidedItem item) : item_(std::move(item)) {}

    std::vector<std::string> types() const override { return item_.types; }

    std::optional<Bytes> dataForType(std::string_view type) const override {
        // A type outside the declared list is refused without asking the provider. The empty
        // provider is caught here too, since calling an empty std::function throws.
        if (std::ranges::find(item_.types, type) == item_.types.end() || !item_.provider) return std::nullopt;
        return item_.provider(type);
    }

private:
    const MemoryPasteboard::ProvidedItem item_;
};

}  // namespace

MemoryPasteboard::MemoryPasteboard(std::string name) : name_(std::move(name)) {}

void MemoryPasteboard::provideItems(std::vector<ProvidedItem> items) {
    std::vector<std::shared_ptr<const PasteboardItem>> provided;
    provided.reserve(items.size());
    for (ProvidedItem& item : items)
        provided.push_back(std::make_shared<const ProvidedPasteboardItem>(std::move(item)));
    replaceContents(std::move(provided));
}

std::string MemoryPasteboard::name() const { return name_; }

std::int64_t MemoryPasteboard::changeCount() {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> MemoryPasteboard::pasteboardItems() {
    std::lock_guard lock(mutex_);
    // Copies the list of shared pointers, so a later replacement leaves a reader's items alive and
    // unchanged. An empty pasteboard answers an empty list, not nothing.
    return items_;
}

void MemoryPasteboard::write(std::vector<NewPasteboardItem> items, WriteCompletion completion) {
    std::vector<std::shared_ptr<const PasteboardItem>> written;
    written.reserve(items.size());
    for (NewPasteboardItem& item : items)
        written.push_back(std::make_shared<const NewPasteboardItem>(std::move(item)));
    // The count is taken while the contents are swapped, so the completion gets this write's own
    // number: if this write makes 5 and an observer then makes 6, it still receives 5.
    const std::int64_t changeCount = replaceContents(std::move(written));
    if (completion) completion(changeCount);
}

Subscription MemoryPasteboard::observeChanges(std::function<void()> observer) {
    std::lock_guard lock(observers_->mutex);
    const std::uint64_t identifier = observers_->nextIdentifier++;
    observers_->registered.emplace_back(identifier, std::make_shared<std::function<void()>>(std::move(observer)));
    // Holds the observer list weakly, so a subscription that outlives the pasteboard ends without
    // effect and does not keep the list alive.
    return Subscription([observers = std::weak_ptr<Observers>(observers_), identifier] {
        const auto alive = observers.lock();
        if (!alive) return;
        std::lock_guard lock(alive->mutex);
        std::erase_if(alive->registered, [&](const auto& entry) { return entry.first == identifier; });
    });
}

std::int64_t MemoryPasteboard::replaceContents(std::vector<std::shared_ptr<const PasteboardItem>> items) {
    // Declared outside the locked block so that the old items are released after the mutex is
    // free; destroying a provider can run foreign code that calls back into the pasteboard.
    std::vector<std::shared_ptr<const PasteboardItem>> previous;
    std::int64_t changeCount = 0;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(items_, std::move(items));
        changeCount = ++changeCount_;
    }
    // Observers run from a copy, so one may subscribe, unsubscribe or write again without
    // deadlock. One removed after the copy was taken can still be called once.
    std::vector<std::shared_ptr<std::function<void()>>> toCall;
    {
        std::lock_guard lock(observers_->mutex);
        for (const auto& [identifier, observer] : observers_->registered)
            toCall.push_back(observer);
    }
    for (const auto& observer : toCall)
        (*observer)();
    return changeCount;
}

}  // namespace corvale
