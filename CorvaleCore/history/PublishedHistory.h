#pragma once

#include "CorvaleCore/history/HistoryIssue.h"
#include "CorvaleCore/history/HistoryPreviewCache.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/Observable.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace corvale {

/// The history as menus, windows and the application's health show it: the state that the history
/// service publishes, and the pictures of its entries. Main thread: read and observed there, changed
/// only by the service.
class PublishedHistory {
public:
    virtual ~PublishedHistory() = default;

    /// Announced before any of the observable state changes.
    [[nodiscard]] virtual WillChangeAnnouncer& objectWillChange() = 0;
    /// The entries, newest first, as last published.
    [[nodiscard]] virtual const Observable<std::vector<HistoryEntry>>& items() const = 0;
    /// The one history problem to show, if any.
    [[nodiscard]] virtual const Observable<std::optional<HistoryIssue>>& issue() const = 0;
    /// True until the history has been published for the first time.
    [[nodiscard]] virtual const Observable<bool>& isLoading() const = 0;
    /// True while the history could not be loaded and is not written to.
    [[nodiscard]] virtual const Observable<bool>& isLoadBlocked() const = 0;
    /// The pictures of the entries, kept to the published history; null without pictures.
    [[nodiscard]] virtual const std::shared_ptr<HistoryPreviewCache>& previews() const = 0;
    /// The folder of the history's storage, which the user may open.
    [[nodiscard]] virtual const std::filesystem::path& storageDirectory() const = 0;
};

}  // namespace corvale
