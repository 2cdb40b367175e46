#pragma once

#include "CorvaleCore/runtime/CancellationFlag.h"
#include "CorvaleCore/runtime/Uuid.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace corvale {

/// What the user can ask of the history besides restoring: removing entries, searching their texts,
/// and answering the history's problems. Called on the main thread; completions arrive there.
class HistoryCommands {
public:
    virtual ~HistoryCommands() = default;

    /// Removes the entries of `ids`; `completion`, when given, learns whether everything is saved
    /// once no capture of them is in flight.
    virtual void remove(std::set<Uuid> ids, std::function<void(bool saved)> completion) = 0;
    /// The ids of the entries whose text contains `query`; the partial result of a cancelled search
    /// is still delivered, for the caller to ignore.
    virtual void searchText(std::string query, std::shared_ptr<CancellationFlag> cancellation,
                            std::function<void(std::set<Uuid>)> completion) = 0;
    /// Tries again to save what could not be saved.
    virtual void retryPersistence() = 0;
    /// Sets a history that cannot be read aside and starts a new one.
    virtual void archiveUnreadableHistory() = 0;
    /// Dismisses the capture problem shown.
    virtual void acknowledgeCaptureFailure() = 0;
    /// Removes the entries older than the age limit now.
    virtual void purgeExpired() = 0;
};

}  // namespace corvale
