#pragma once

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Uuid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

/// What putting an entry back on the clipboard needs of the history: the entries, loading one for
/// the clipboard, and telling the history what became of the clipboard. Called on the main thread;
/// completions arrive there.
class HistoryRestoreSource {
public:
    virtual ~HistoryRestoreSource() = default;

    /// The history entries, newest first.
    [[nodiscard]] virtual const Observable<std::vector<HistoryEntry>>& items() const = 0;
    /// Loads the item of `id`; with `forClipboard`, its exported files are leased to the clipboard. A
    /// failure is also shown as a read problem of that entry.
    virtual void resolve(Uuid id, bool forClipboard, std::function<void(Result<ClipboardItem>)> completion) = 0;
    virtual void remove(Uuid id) = 0;
    /// The clipboard no longer refers to the item written with `token`: its files need not stay.
    virtual void releaseClipboardLease(std::string token) = 0;
    /// Makes `second` the newest entry and `first` the one after it, when they are the two newest;
    /// the completion learns whether they were.
    virtual void swapLatestEntries(Uuid first, Uuid second, std::function<void(bool)> completion) = 0;
    /// Takes back a swap of the two newest entries.
    virtual void undoLatestSwap(Uuid first, Uuid second) = 0;
    /// This application wrote the item of `token` to the clipboard, which then had `changeCount`.
    virtual void clipboardDidPublish(std::optional<std::string> token, std::int64_t changeCount) = 0;
};

}  // namespace corvale
