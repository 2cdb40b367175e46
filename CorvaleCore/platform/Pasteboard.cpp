/*
 * Holds the behaviour that pasteboards share: size-limited reads, items under construction, text
 * lookup and the observation of writes. A write takes a snapshot of the write observers, tells
 * them it began, hands the items to the subclass's write, and wraps the caller's completion so
 * that the observers hear of the end first. The subclass has to call that wrapped completion, or
 * neither the observers nor the caller learn the result.
 */
#include "CorvaleCore/platform/Pasteboard.h"

#include "CorvaleCore/runtime/Utf8.h"

#include <algorithm>
#include <mutex>

namespace corvale {

// The fallback for items that cannot tell their size early: it fetches everything and measures
// afterwards, so it bounds what is returned, not what is read. The limit is inclusive: with a
// limit of 10, 10 bytes are returned and 11 give no data with the flag set. A missing type leaves
// the flag false.
LimitedData PasteboardItem::dataForTypeWithin(std::string_view type, std::uint64_t byteLimit) const {
    auto data = dataForType(type);
    if (data && data->size() > byteLimit) return {std::nullopt, true};
    return {std::move(data), false};
}

bool NewPasteboardItem::setData(Bytes data, std::string_view type) {
    if (type.empty()) return false;
    const auto existing = std::ranges::find(representations_, type, &Representation::type);
    // Replacing in place keeps each type unique and preserves the order that types() reports.
    if (existing != representations_.end()) {
        existing->data = std::move(data);
    } else {
        representations_.push_back({std::string(type), std::move(data)});
    }
    return true;
}

bool NewPasteboardItem::setString(std::string_view text, std::string_view type) {
    if (!isValidUtf8(text)) return false;
    return setData(bytesOf(text), type);
}

std::vector<std::string> NewPasteboardItem::types() const {
    std::vector<std::string> types;
    types.reserve(representations_.size());
    for (const Representation& representation : representations_)
        types.push_back(representation.type);
    return types;
}

std::optional<Bytes> NewPasteboardItem::dataForType(std::string_view type) const {
    const auto existing = std::ranges::find(representations_, type, &Representation::type);
    if (existing == representations_.end()) return std::nullopt;
    return existing->data;
}

/// The write observers, added and removed on any thread; called without the lock, from a snapshot.
struct Pasteboard::WriteObservers {
    std::mutex mutex;
    std::uint64_t nextIdentifier = 0;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const WriteObserver>>> registered;

    [[nodiscard]] std::vector<std::shared_ptr<const WriteObserver>> snapshot() {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<const WriteObserver>> observers;
        for (const auto& [identifier, observer] : registered)
            observers.push_back(observer);
        return observers;
    }
};

// Defined here because the header only declares the observer struct, and make_shared needs the
// complete type.
std::shared_ptr<Pasteboard::WriteObservers> Pasteboard::makeWriteObservers() {
    return std::make_shared<WriteObservers>();
}

Subscription Pasteboard::observeChanges(std::function<void()>) { return {}; }

void Pasteboard::writeObjects(std::vector<NewPasteboardItem> items, WriteCompletion completion) {
    // One snapshot serves both ends of the write: an observer told of the beginning is also told
    // of the end, even if its subscription ends in between, and one added in between hears of
    // neither.
    auto observers = writeObservers_->snapshot();
    for (const auto& observer : observers) {
        if (observer->began) observer->began(items);
    }
    // The items are moved only now, after the observers have read them by reference.
    write(std::move(items), [observers = std::move(observers),
                             completion = std::move(completion)](std::optional<std::int64_t> changeCount) {
        for (const auto& observer : observers) {
            if (observer->ended) observer->ended(changeCount);
        }
        if (completion) completion(changeCount);
    });
}

Subscription Pasteboard::observeWrites(WriteObserver observer) {
    std::lock_guard lock(writeObservers_->mutex);
    const std::uint64_t identifier = writeObservers_->nextIdentifier++;
    writeObservers_->registered.emplace_back(identifier, std::make_shared<const WriteObserver>(std::move(observer)));
    // The weak pointer lets the subscription be ended after the pasteboard is gone.
    return Subscription([observers = std::weak_ptr<WriteObservers>(writeObservers_), identifier] {
        const auto alive = observers.lock();
        if (!alive) return;
        std::lock_guard lock(alive->mutex);
        std::erase_if(alive->registered, [&](const auto& entry) { return entry.first == identifier; });
    });
}

std::optional<std::string> Pasteboard::stringForType(std::string_view type) {
    const auto items = pasteboardItems();
    if (!items) return std::nullopt;
    for (const auto& item : *items) {
        const auto types = item->types();
        // Asking for the types first tells an item that lacks the type, which is skipped, from one
        // that offers it but cannot supply it, which ends the search. With an image, an unreadable
        // text and a readable text, the answer is nothing; the third item is never tried.
        if (std::ranges::find(types, type) == types.end()) continue;
        const auto data = item->dataForType(type);
        if (!data) return std::nullopt;
        return decodeUtf8(*data);
    }
    return std::nullopt;
}

}  // namespace corvale
