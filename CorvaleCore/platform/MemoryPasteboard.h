#pragma once

#include "CorvaleCore/platform/Pasteboard.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace corvale {

/// A pasteboard that lives in this process only ("memory:" names, and tests that script a clipboard
/// owner). Each change replaces the whole contents and moves the change count by one; items listed
/// before a change keep answering for the contents they were listed from. Change observers are called
/// on the thread that made the change, right after it. Thread-safe; providers and observers are called
/// without any lock held, so a provider may change the pasteboard while it is being read.
class MemoryPasteboard final : public Pasteboard {
public:
    /// Supplies the data of one type of a provided item, or nothing when it cannot.
    using Provider = std::function<std::optional<Bytes>(std::string_view type)>;

    /// An item whose data its provider supplies when a reader asks for it.
    struct ProvidedItem {
        std::vector<std::string> types;
        Provider provider;
    };

    explicit MemoryPasteboard(std::string name);

    /// Replaces the contents with `items` and moves the change count, as another clipboard owner
    /// would.
    void provideItems(std::vector<ProvidedItem> items);

    [[nodiscard]] std::string name() const override;
    [[nodiscard]] std::int64_t changeCount() override;
    [[nodiscard]] std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> pasteboardItems() override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> observer) override;

protected:
    /// Writes at once, on the caller's thread: observers are called, then the completion, before the
    /// call returns.
    void write(std::vector<NewPasteboardItem> items, WriteCompletion completion) override;

private:
    struct Observers {
        std::mutex mutex;
        std::uint64_t nextIdentifier = 0;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> registered;
    };

    /// Returns the new contents' change count.
    std::int64_t replaceContents(std::vector<std::shared_ptr<const PasteboardItem>> items);

    const std::string name_;
    mutable std::mutex mutex_;
    std::int64_t changeCount_ = 0;
    std::vector<std::shared_ptr<const PasteboardItem>> items_;
    const std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

}  // namespace corvale
