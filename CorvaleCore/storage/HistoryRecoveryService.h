#pragma once

#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/storage/HistoryPayloadStore.h"
#include "CorvaleCore/storage/HistoryRepository.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace corvale {

/// Loads the stored history at start-up and after settings change, and recovers from a history that
/// cannot be read by moving the whole "Storage" folder aside, as "<base>/Unreadable-history-<UUID>",
/// and starting a new, empty one. Nothing of the unreadable history is deleted or changed: the folder
/// is renamed whole (never over an existing entry) and the rename is flushed to disk before the new
/// database is created. The archive is refused while the clipboard may still refer to exported files
/// inside that folder.
///
/// Works on the repository and payload store of the clipboard store that owns all three; they must
/// outlive it. Used only on the history worker queue.
class HistoryRecoveryService {
public:
    /// What a load found.
    struct LoadedHistory {
        /// The records, newest first.
        std::vector<HistoryRecord> records;
        /// Whether sensitive records were left out because they must not persist.
        bool droppedSensitiveRecords = false;

        bool operator==(const LoadedHistory&) const = default;
    };

    /// Why an archive was refused.
    enum class Refusal {
        /// The clipboard may still use exported files of the history (text "clipboardUsesCache" of
        /// table "HistoryRecoveryServiceIntl").
        clipboardInUse = 1,
    };

    HistoryRecoveryService(HistoryRepository& repository, HistoryPayloadStore& payloads);

    /// The refusal that `error` reports; nothing for any other error.
    [[nodiscard]] static std::optional<Refusal> refusalOf(const Error& error);

    /// Closes and reopens the database, validates the clipboard's leases, and loads the records. Every
    /// loaded folder counts as committed, also those of the sensitive records that are left out when
    /// `persistSensitiveContent` is false (the next commit lets them go). Errors of the leases, the
    /// database and the records are passed up unchanged.
    [[nodiscard]] Result<LoadedHistory> load(bool persistSensitiveContent);

    /// Loads again, keeping the records of the running session: `session` in its order, followed by the
    /// loaded records that `session` does not hold, in stored order.
    [[nodiscard]] Result<std::vector<HistoryRecord>> reload(const std::vector<HistoryRecord>& session,
                                                            bool persistSensitiveContent);

    /// Moves the storage folder aside and opens a new, empty database. Refused (an error for which
    /// `refusalOf` gives `clipboardInUse`) unless the clipboard has been observed, no lease is held and
    /// the clipboard holds no item of this application whose leases are unknown. Returns where the
    /// former folder went; nothing when there was none. When the move fails, nothing else changes
    /// (the database stays closed).
    [[nodiscard]] Result<std::optional<std::filesystem::path>> archive();

private:
    HistoryRepository& repository_;
    HistoryPayloadStore& payloads_;
};

}  // namespace corvale
