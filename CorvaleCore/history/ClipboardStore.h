#pragma once

#include "CorvaleCore/history/HistoryCapturePlan.h"
#include "CorvaleCore/history/HistoryIssues.h"
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/CancellationFlag.h"
#include "CorvaleCore/runtime/Date.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Uuid.h"
#include "CorvaleCore/storage/ExclusiveFileLock.h"
#include "CorvaleCore/storage/HistoryPayloadStore.h"
#include "CorvaleCore/storage/HistoryRecoveryService.h"
#include "CorvaleCore/storage/HistoryRepository.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// The authority over the history: the in-memory list of records (newest first), which captures
/// become records, the item, age and byte limits, the commits through the repository, and every
/// question about a stored item. It holds the history folder's lock (".history-owner.lock") while it
/// owns the history.
///
/// Nothing reported as stored is lost: a failed commit keeps the records in memory, reports a `write`
/// issue and refuses new captures ("unsavedHistoryPreserved") until a commit succeeds, so unsaved
/// records are not pushed out by new ones; a history that cannot be loaded leaves the store
/// load-blocked, still taking captures into memory (without file caching) but writing nothing until
/// `retryPersistence` or `archiveUnreadableHistory` brings the storage back, when the session's
/// records are merged in. Sensitive items are neither captured nor loaded while
/// `persistSensitiveContent` is off.
///
/// Not thread-safe: created and used only on the background store's history worker queue. Staging a
/// plan (between `beginCapture` and `finishCapture`) is the one piece that runs elsewhere; it shares
/// only the plan's cancellation flag.
class ClipboardStore {
public:
    /// The clock of the age limit.
    using Clock = std::function<Date()>;

    struct Configuration {
        /// Clamped to 1…10000.
        std::int64_t maxItems = 200;
        /// The history base folder; HistoryStoragePaths::defaultBase when absent.
        std::optional<std::filesystem::path> directory;
        bool persistSensitiveContent = false;
        /// Byte budget; negative values become 0.
        std::int64_t maxStorageBytes = 0;
        bool cacheSourceFiles = false;
        /// Age limit in days, clamped to 1…3650; absent: no age limit.
        std::optional<std::int64_t> retentionDays;
        /// The token of one of this application's items found on the clipboard at start-up.
        std::optional<std::string> activeClipboardLease;
        Clock now = Date::now;
        /// Whether the clipboard was actually read at start-up.
        bool clipboardOwnershipVerified = true;
        /// Runs inside every commit's transaction (HistoryRepository::BeforeCommit).
        HistoryRepository::BeforeCommit beforeCommit;
    };

    /// Same as HistoryStorageDefaults::inlineByteLimit.
    static constexpr std::int64_t inlineByteLimit = 256;

    /// Takes the lock and loads the history. Never fails: a failure leaves the store load-blocked with
    /// a `load` issue.
    [[nodiscard]] static std::shared_ptr<ClipboardStore> make(Configuration configuration);
    ClipboardStore(const ClipboardStore&) = delete;
    ClipboardStore& operator=(const ClipboardStore&) = delete;

    // Capture.
    /// The plan to stage `item`; nothing when the capture is ignored (closed, no lock, a sensitive
    /// item that may not be kept, an expired item, this application's own clipboard write, unsaved
    /// history to protect, or a failed clean-up before staging).
    [[nodiscard]] std::optional<HistoryCapturePlan> beginCapture(const ClipboardItem& item);
    /// Adds the staged record of `plan`, or reports why there is none; true when it was added.
    bool finishCapture(const HistoryCapturePlan& plan, const Result<HistoryRecord>& result);
    /// Abandons `plan` at once.
    void cancelCapture(const HistoryCapturePlan& plan);
    /// Marks the pending captures of these items so that their results are dropped.
    void cancelCaptures(const std::set<Uuid>& ids);
    /// Begins, stages in place and finishes.
    bool append(const ClipboardItem& item);

    // Reading.
    [[nodiscard]] const std::vector<HistoryRecord>& records() const { return records_; }
    [[nodiscard]] std::vector<HistoryEntry> summaries() const;
    /// Every record that resolves, as its item.
    [[nodiscard]] std::vector<ClipboardItem> items();
    /// The storage issue when there is one, else the capture issue.
    [[nodiscard]] std::optional<HistoryIssue> issue() const;
    [[nodiscard]] bool isLoadBlocked() const { return isLoadBlocked_; }
    [[nodiscard]] bool isClosed() const { return closed_; }
    /// Not load-blocked, nothing uncommitted and no write issue.
    [[nodiscard]] bool isFullySaved() const;
    /// The records' bytes plus the bytes kept only for clipboard leases.
    [[nodiscard]] std::int64_t storageByteCount() const;
    [[nodiscard]] Result<ClipboardItem> resolve(const Uuid& id);
    /// The item as it goes on the clipboard, its exported files leased to its new origin token.
    [[nodiscard]] Result<ClipboardItem> resolveForClipboard(const Uuid& id);
    /// Nothing when no record has this id.
    [[nodiscard]] Result<std::optional<HistoryPreviewSource>> previewSource(const Uuid& id);
    /// The ids of the records whose text contains `query` (trimmed); what was found so
    /// far once `cancellation` is raised. Read failures are reported per entry and skipped.
    [[nodiscard]] std::set<Uuid> searchText(std::string_view query, const CancellationFlag& cancellation);

    // Changing.
    void remove(const Uuid& id);
    void remove(const std::set<Uuid>& ids);
    /// Swaps the two newest records when they are `first` and `second`, in this order.
    bool swapLatestEntries(const Uuid& first, const Uuid& second);
    void undoLatestSwap(const Uuid& first, const Uuid& second);
    void setMaxItems(std::int64_t maxItems);
    void setMaxStorageBytes(std::int64_t maxStorageBytes);
    void setRetentionDays(std::optional<std::int64_t> retentionDays);
    void purgeExpired();
    void setCacheSourceFiles(bool on);
    void setPersistSensitiveContent(bool on);

    // Problems and recovery.
    void reportCaptureFailure(const std::string& message);
    void acknowledgeCaptureFailure();
    void reportReadFailure(const Error& error, const std::optional<Uuid>& id);
    void retryPersistence();
    void archiveUnreadableHistory();

    // Clipboard leases.
    void clipboardDidChange(const std::optional<std::string>& activeToken, std::optional<std::int64_t> changeCount);
    void clipboardDidPublish(const std::optional<std::string>& token, std::int64_t changeCount);
    void releaseClipboardLease(const std::string& token);

    // Persistence.
    /// Commits the records when they changed; false when anything is left unsaved.
    bool flush();
    /// Flushes, then releases the database and the lock; refused (false, everything kept open) while
    /// anything is unsaved. A closed store refuses all work.
    bool close();

private:
    struct PendingCapture {
        Uuid id;
        std::shared_ptr<CancellationFlag> token;
    };

    explicit ClipboardStore(Configuration configuration);
    void load();

    [[nodiscard]] bool ownsHistory() const { return ownership_ != nullptr && !closed_; }
    [[nodiscard]] bool hasWriteIssue() const;
    [[nodiscard]] bool isExpired(Date date) const;
    [[nodiscard]] Result<const HistoryRecord*> record(const Uuid& id) const;
    void invalidateCapturePolicy();
    void trim();
    void collectGarbageReportingFailure();
    /// After a change of the clipboard leases: trims, commits and collects garbage.
    void applyLeaseChange();
    void blockLoading(const Error& error);
    bool failCapture(const HistoryCapturePlan& plan, const Error& error);

    std::vector<HistoryRecord> records_;
    HistoryStoragePaths paths_;
    HistoryRepository repository_;
    HistoryPayloadStore payloads_;
    HistoryRecoveryService recovery_;
    HistoryIssues issues_;
    std::unique_ptr<ExclusiveFileLock> ownership_;
    bool closed_ = false;
    std::int64_t capturePolicyVersion_ = 0;
    std::map<std::string, PendingCapture> captureCancellations_;
    bool dirty_ = false;
    std::int64_t maxItems_;
    std::int64_t maxStorageBytes_;
    bool sensitive_;
    bool cacheFiles_;
    std::optional<std::int64_t> retentionDays_;
    Clock now_;
    bool isLoadBlocked_ = false;
};

}  // namespace corvale
