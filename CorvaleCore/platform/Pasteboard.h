#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Error.h"
#include "CorvaleCore/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvale {

namespace ErrorDomain {
/// Failures of opening and reading pasteboards.
inline constexpr std::string_view pasteboard = "Corvale.Pasteboard";
}  // namespace ErrorDomain

/// The type of a representation that holds a file URL ("file:///home/u/notes.txt").
inline constexpr std::string_view fileURLPasteboardType = "public.file-url";

/// The answer of a read that keeps at most a given number of bytes.
struct LimitedData {
    /// The bytes, or nothing when the provider cannot supply them or they are longer than the limit.
    std::optional<Bytes> data;
    /// True when the data is longer than the limit; the rest was not read.
    bool exceedsLimit = false;

    bool operator==(const LimitedData&) const = default;
};

/// One item on a pasteboard as a reader sees it: its representation types, in the order its provider
/// offers them, and the data of each. An item belongs to the snapshot it was listed in; when the
/// pasteboard changes afterwards the item still answers for the old contents (or answers nothing, on
/// pasteboards that cannot keep old contents), and the pasteboard's change count tells the reader.
/// Thread-safe; used from the thread that reads the pasteboard.
class PasteboardItem {
public:
    virtual ~PasteboardItem() = default;

    /// The item's types in the provider's order.
    [[nodiscard]] virtual std::vector<std::string> types() const = 0;

    /// The bytes of `type`, or nothing when the item lacks the type or its provider cannot supply
    /// them. May be slow (the provider is asked now) and large.
    [[nodiscard]] virtual std::optional<Bytes> dataForType(std::string_view type) const = 0;

    /// The bytes of `type` when there are at most `byteLimit` of them; longer data is reported as
    /// such, and a provider that learns the size early stops reading it, so a reader's memory never
    /// grows much beyond its limit.
    [[nodiscard]] virtual LimitedData dataForTypeWithin(std::string_view type, std::uint64_t byteLimit) const;
};

/// An item being put together for `Pasteboard::writeObjects`: representations in the order they were
/// first set. A plain value; any thread.
class NewPasteboardItem final : public PasteboardItem {
public:
    struct Representation {
        std::string type;
        Bytes data;

        bool operator==(const Representation&) const = default;
    };

    /// Stores `data` under `type`; a type set again keeps its place and takes the new data. False,
    /// storing nothing, when `type` is empty.
    bool setData(Bytes data, std::string_view type);

    /// Stores the UTF-8 bytes of `text` under `type`. False, storing nothing, when `type` is empty or
    /// `text` is not valid UTF-8.
    bool setString(std::string_view text, std::string_view type);

    [[nodiscard]] const std::vector<Representation>& representations() const { return representations_; }

    [[nodiscard]] std::vector<std::string> types() const override;
    [[nodiscard]] std::optional<Bytes> dataForType(std::string_view type) const override;

    bool operator==(const NewPasteboardItem&) const = default;

private:
    std::vector<Representation> representations_;
};

/// A named clipboard shared by every process that opens the same name (see `openPasteboard`). No
/// operation throws: reads answer nothing and writes answer no change count when they fail. A read
/// can race a write by another process; readers compare `changeCount` before and after reading to
/// notice. Implementations are thread-safe; the application uses a pasteboard from its main thread,
/// the capture helper from its only thread. Reading the change count never waits for the system;
/// reading the contents may (the capture helper does it, never the application).
class Pasteboard {
public:
    /// The end of a write: the change count that the write itself made, or nothing when no part of
    /// the items is on the pasteboard.
    using WriteCompletion = std::function<void(std::optional<std::int64_t> changeCount)>;

    /// Told of the writes made through this object: `began` with the items, on the writer's thread
    /// before the write goes out; `ended` with the write's change count (nothing when it failed),
    /// where its completion is called and just before it. Writes end in the order they began.
    struct WriteObserver {
        std::function<void(const std::vector<NewPasteboardItem>& items)> began;
        std::function<void(std::optional<std::int64_t> changeCount)> ended;
    };

    virtual ~Pasteboard() = default;

    /// The name the pasteboard was opened with, which reaches it from another process.
    [[nodiscard]] virtual std::string name() const = 0;

    /// A number that changes whenever any process changes the contents. Compare it only for
    /// equality.
    [[nodiscard]] virtual std::int64_t changeCount() = 0;

    /// The current items in clipboard order (empty when the pasteboard is empty), or nothing when the
    /// contents cannot be read.
    [[nodiscard]] virtual std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> pasteboardItems() = 0;

    /// The text of the first item that holds `type`, or nothing when no item holds it, its data
    /// cannot be read or is not valid UTF-8.
    [[nodiscard]] virtual std::optional<std::string> stringForType(std::string_view type);

    /// Calls `observer` soon after another process changed the contents, on a thread of the
    /// pasteboard's own, until the subscription ends. Several changes in a row may yield one call. A
    /// `changeCount` read after the call already includes the change it reports. Pasteboards that
    /// cannot tell return an empty subscription and never call; their readers poll `changeCount`.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> observer);

    /// Puts `items`, in this order, on the pasteboard in place of its contents (none empties it),
    /// which moves the change count, without waiting for the system: `completion` is called exactly
    /// once, on a thread of the pasteboard's own, or before the call returns where the write is
    /// made at once. A `changeCount` read after the completion already includes the write. Writes
    /// complete in the order they were made. A write still under way when the pasteboard goes away
    /// is abandoned, and its completion is never called.
    void writeObjects(std::vector<NewPasteboardItem> items, WriteCompletion completion);

    /// Observes the writes made through this object until the subscription ends, so that whoever
    /// watches the pasteboard can tell this process's own changes from those of others.
    [[nodiscard]] Subscription observeWrites(WriteObserver observer);

protected:
    /// The write itself, as `writeObjects` describes it.
    virtual void write(std::vector<NewPasteboardItem> items, WriteCompletion completion) = 0;

private:
    struct WriteObservers;
    const std::shared_ptr<WriteObservers> writeObservers_ = makeWriteObservers();
    [[nodiscard]] static std::shared_ptr<WriteObservers> makeWriteObservers();
};

}  // namespace corvale
