#pragma once

#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Uuid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

/// What the restore controller needs of the history: the entries, loading one for the clipboard,
/// and telling the history what became of the clipboard, with the meanings of
/// `BackgroundHistoryStore`. Called on the main thread; completions arrive there.
class HistoryRestoreSource {
public:
    virtual ~HistoryRestoreSource() = default;

    /// The history entries, newest first.
    [[nodiscard]] virtual const std::vector<HistoryEntry>& items() const = 0;
    /// Loads the item of `id`; with `forClipboard`, its exported files are leased to the clipboard.
    virtual void resolve(Uuid id, bool forClipboard, std::function<void(Result<ClipboardItem>)> completion) = 0;
    virtual void remove(Uuid id) = 0;
    virtual void releaseClipboardLease(std::string token) = 0;
    virtual void swapLatestEntries(Uuid first, Uuid second, std::function<void(bool)> completion) = 0;
    virtual void undoLatestSwap(Uuid first, Uuid second) = 0;
    virtual void clipboardDidPublish(std::optional<std::string> token, std::int64_t changeCount) = 0;
};

/// The application's source: `store` itself.
[[nodiscard]] std::shared_ptr<HistoryRestoreSource> historyRestoreSource(std::shared_ptr<BackgroundHistoryStore> store);

}  // namespace corvale
