/*
 * Keeps the clipboard history as a list of records, with new copies put in at the front, in step
 * with the committed history on disk and the payload folders. A change edits records_, sets
 * dirty_, trims to the limits and calls flush(), which commits and then sweeps unused payloads. A
 * capture has two halves: beginCapture() hands out a plan that can be staged elsewhere, and
 * finishCapture() checks again and inserts the result. The owner lock, isLoadBlocked_, closed_ and
 * an open write problem decide which steps may run. The members are not guarded by a mutex, so
 * calls must not overlap.
 */
#include "CorvaleCore/history/ClipboardStore.h"

#include "CorvaleCore/history/HistoryCaptureStager.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/ParallelWork.h"
#include "CorvaleCore/runtime/UnicodeText.h"
#include "CorvaleCore/storage/HistoryLimits.h"
#include "CorvaleCore/storage/HistoryStorageError.h"

#include <algorithm>

namespace corvale {

namespace {

constexpr std::string_view tableName = "ClipboardStoreIntl";
constexpr LocalizedText unsavedHistoryPreservedText{
    tableName, "unsavedHistoryPreserved",
    "New copies are not saved until the unsaved clipboard history can be written.",
    "ClipboardStore: unsavedHistoryPreserved."};
constexpr LocalizedText stagingCleanupFailedText{tableName, "stagingCleanupFailed",
                                                 "The copy was not saved because old history files could not be "
                                                 "cleaned up.",
                                                 "ClipboardStore: stagingCleanupFailed."};
constexpr LocalizedText unsavedHistoryText{tableName, "unsavedHistory",
                                           "The copy was not saved because the history has unsaved changes.",
                                           "ClipboardStore: unsavedHistory."};
constexpr LocalizedText budgetExceededText{tableName, "budgetExceeded",
                                           "The copy does not fit next to the files still used by the clipboard.",
                                           "ClipboardStore: budgetExceeded."};
// The placeholder takes the description of the error that failCapture() was given.
constexpr LocalizedText cacheFailedText{tableName, "cacheFailed", "The copy could not be saved: %1$s",
                                        "ClipboardStore: cacheFailed. Arguments: error."};
constexpr LocalizedText unavailableText{tableName, "unavailable", "This history item is no longer available.",
                                        "ClipboardStore: unavailable."};
const LocalizedTextTable table{&unsavedHistoryPreservedText, &stagingCleanupFailedText, &unsavedHistoryText,
                               &budgetExceededText,          &cacheFailedText,          &unavailableText};

constexpr double secondsPerDay = 86400.0;

/// Records a search hands to one core at a time: enough to outweigh the hand-over, few enough that a
/// small history is searched on the calling thread alone.
constexpr std::size_t searchGrain = 64;

// No value means no age limit and stays that way; a number is brought into the permitted range.
std::optional<std::int64_t> clampedRetention(std::optional<std::int64_t> days) {
    if (!days) return std::nullopt;
    return HistoryLimits::ageDays.clamped(*days);
}

// The presence of the marker type on one pasteboard item is enough; its data is not looked at.
// beginCapture() skips such items without a message.
bool carriesOriginMarker(const ClipboardItem& item) {
    for (const auto& content : item.pasteboardItems()) {
        if (content.data(ClipboardItem::originPasteboardType) != nullptr) return true;
    }
    return false;
}

}  // namespace

// Loading problems do not make this fail: the caller then gets a store whose loading is blocked
// and whose issue tells why.
std::shared_ptr<ClipboardStore> ClipboardStore::make(Configuration configuration) {
    std::shared_ptr<ClipboardStore> store(new ClipboardStore(std::move(configuration)));
    store->load();
    return store;
}

// paths_ has to be initialised before repository_, payloads_ and issues_, and recovery_ after the
// first two of these, because each is built from the earlier ones. The order in which the class
// declares the members decides this, not the order written here.
ClipboardStore::ClipboardStore(Configuration configuration)
    : paths_{configuration.directory ? *configuration.directory : HistoryStoragePaths::defaultBase()},
      repository_(paths_, std::move(configuration.beforeCommit)),
      payloads_(paths_, std::move(configuration.activeClipboardLease), configuration.clipboardOwnershipVerified),
      recovery_(repository_, payloads_),
      issues_(paths_.skippedCopyWarning()),
      maxItems_(HistoryLimits::itemCount.clamped(configuration.maxItems)),
      maxStorageBytes_(std::max<std::int64_t>(0, configuration.maxStorageBytes)),
      sensitive_(configuration.persistSensitiveContent),
      cacheFiles_(configuration.cacheSourceFiles),
      retentionDays_(clampedRetention(configuration.retentionDays)),
      now_(configuration.now ? std::move(configuration.now) : Clock(Date::now)) {}

void ClipboardStore::load() {
    // The lock comes before any reading. Without it ownership_ stays null, and beginCapture()
    // hands out no plans until retryPersistence() gets the lock.
    auto lock = ExclusiveFileLock::acquire(paths_.ownerLock());
    if (!lock) {
        blockLoading(lock.error());
        return;
    }
    ownership_ = std::move(*lock);
    issues_.loadCaptureWarning();
    auto loaded = recovery_.load(sensitive_);
    if (!loaded) {
        // The lock stays held: the history is ours to repair.
        blockLoading(loaded.error());
        return;
    }
    records_ = std::move(loaded->records);
    // Sensitive records that were dropped on loading count as a change, so the flush below writes
    // the history without them.
    dirty_ = loaded->droppedSensitiveRecords;
    trim();
    flush();
    // flush() sweeps after a commit, but with nothing to commit it returns early, so the sweep has
    // to happen here. After a failed commit dirty_ is still set and the sweep is skipped.
    if (!dirty_) collectGarbageReportingFailure();
}

// From here on flush() refuses to commit, so what is in memory cannot replace the history that
// could not be read. records_ is left alone, and with the lock held new copies can still join it.
void ClipboardStore::blockLoading(const Error& error) {
    repository_.close();
    isLoadBlocked_ = true;
    issues_.reportLoadFailure(error);
}

// MARK: Capture

std::optional<HistoryCapturePlan> ClipboardStore::beginCapture(const ClipboardItem& item) {
    if (closed_ || ownership_ == nullptr) return std::nullopt;
    if (!sensitive_ && item.isSensitive()) return std::nullopt;
    if (isExpired(item.date())) return std::nullopt;
    if (carriesOriginMarker(item)) return std::nullopt;
    // Saving has already failed and changes are waiting, so the user is warned now rather than
    // after the copy has been staged.
    if (dirty_ && hasWriteIssue()) {
        reportCaptureFailure(localized(unsavedHistoryPreservedText));
        return std::nullopt;
    }
    // Old files are swept before a new copy adds more, and a failed sweep refuses the copy. While
    // loading is blocked records_ does not describe what is on disk, so nothing may be swept by
    // it.
    if (!isLoadBlocked_ && ownsHistory()) {
        if (auto collected = payloads_.collectGarbage(records_); !collected) {
            reportReadFailure(collected.error(), std::nullopt);
            reportCaptureFailure(localized(stagingCleanupFailedText));
            return std::nullopt;
        }
    }
    // The plan takes the settings along as they are now, so that staging needs nothing from this
    // object. The policy version lets finishCapture() see whether they have changed since.
    HistoryCapturePlan plan{item,
                            Uuid::random().string(),
                            paths_.payloadRoot(),
                            cacheFiles_,
                            maxStorageBytes_,
                            !isLoadBlocked_,
                            capturePolicyVersion_};
    // The folder stays marked as staging until finishCapture() has put its record into records_ or
    // the stage is discarded.
    payloads_.ownership().staging.insert(plan.folder);
    // Keyed by folder and not by item, so two captures of the same item are tracked apart. The
    // shared token reaches a plan that is being staged on another queue.
    captureCancellations_[plan.folder] = PendingCapture{item.id(), plan.cancellation};
    return plan;
}

// Returns true when the record has entered the list, which does not mean that it is saved: the
// result of the flush is not passed on, and a failed commit shows in issue().
bool ClipboardStore::finishCapture(const HistoryCapturePlan& plan, const Result<HistoryRecord>& result) {
    captureCancellations_.erase(plan.folder);
    // Staging takes time, so the conditions of beginCapture() are checked again. A copy that was
    // cancelled, has expired or was planned under older settings is dropped without a message.
    if (plan.cancellation->isCancelled() || closed_ || plan.policyVersion != capturePolicyVersion_ ||
        (!sensitive_ && plan.original.isSensitive()) || isExpired(plan.original.date())) {
        payloads_.discardStage(plan.folder);
        return false;
    }
    if (!result) return failCapture(plan, result.error());
    if (dirty_ && hasWriteIssue()) {
        return failCapture(plan, HistoryCaptureStager::rejection(localized(unsavedHistoryText)));
    }
    const HistoryRecord& record = *result;
    // Only the newest record is compared. Copying A twice in a row keeps the first A with its id
    // and date, while A, B, A gives three entries.
    if (!records_.empty() && records_.front().fingerprint == record.fingerprint) {
        payloads_.discardStage(plan.folder);
        return false;
    }
    // Leased files cannot be trimmed away, so a copy that does not fit beside them is refused
    // before it pushes out older entries. With a limit of 100 and 30 leased, a record of 70 fits
    // and one of 80 is refused; trim() would have dropped every record, the new one included.
    if (maxStorageBytes_ < payloads_.leasedBytes({}) + record.byteCount) {
        return failCapture(plan, HistoryCaptureStager::rejection(localized(budgetExceededText)));
    }
    // An item captured again under the same id replaces its old record, so ids stay unique in the
    // list.
    std::erase_if(records_, [&](const HistoryRecord& existing) { return existing.entry.id == record.entry.id; });
    records_.insert(records_.begin(), record);
    dirty_ = true;
    payloads_.ownership().staging.erase(plan.folder);
    trim();
    collectGarbageReportingFailure();
    flush();
    return true;
}

// A rejection carries text meant for the user and is shown as it is. Other errors are wrapped and
// logged, except while loading is blocked, when they pass silently beside the load problem already
// shown. The result is false in each case, so finishCapture() can return it directly.
bool ClipboardStore::failCapture(const HistoryCapturePlan& plan, const Error& error) {
    payloads_.discardStage(plan.folder);
    if (HistoryCaptureStager::isRejection(error)) {
        reportCaptureFailure(error.description());
    } else if (!isLoadBlocked_) {
        reportCaptureFailure(localized(cacheFailedText, {error.description()}));
        AppLogger::core().error("History capture storage failed: %s", error);
    }
    return false;
}

// For a plan that will not reach finishCapture(). The token is cancelled before the folder is
// discarded, so that staging still at work can notice.
void ClipboardStore::cancelCapture(const HistoryCapturePlan& plan) {
    plan.cancellation->cancel();
    captureCancellations_.erase(plan.folder);
    payloads_.discardStage(plan.folder);
}

// Sets the tokens and nothing more. Each entry and its folder are cleared when finishCapture()
// receives the plan.
void ClipboardStore::cancelCaptures(const std::set<Uuid>& ids) {
    for (const auto& [folder, capture] : captureCancellations_) {
        if (ids.contains(capture.id)) capture.token->cancel();
    }
}

// The version is raised besides cancelling the tokens because it never goes back: a setting
// switched off and on again raises it by two, so a plan made before that is still refused.
void ClipboardStore::invalidateCapturePolicy() {
    ++capturePolicyVersion_;
    for (const auto& [folder, capture] : captureCancellations_)
        capture.token->cancel();
}

// Runs both halves and the staging between them on the calling thread, so it returns only after
// any file copying is done.
bool ClipboardStore::append(const ClipboardItem& item) {
    auto plan = beginCapture(item);
    if (!plan) return false;
    return finishCapture(*plan, plan->stage());
}

// MARK: Reading

std::vector<HistoryEntry> ClipboardStore::summaries() const {
    std::vector<HistoryEntry> entries;
    entries.reserve(records_.size());
    for (const auto& record : records_)
        entries.push_back(record.entry);
    return entries;
}

std::vector<ClipboardItem> ClipboardStore::items() {
    std::vector<ClipboardItem> resolved;
    for (const auto& record : records_) {
        // A record whose payload cannot be read is left out without a report, so the result may be
        // shorter than summaries().
        if (auto item = repository_.resolve(record)) resolved.push_back(std::move(*item));
    }
    return resolved;
}

// A storage problem hides the capture warning, which shows again once the storage problem is gone.
std::optional<HistoryIssue> ClipboardStore::issue() const {
    return issues_.storage() ? issues_.storage() : issues_.capture();
}

bool ClipboardStore::hasWriteIssue() const {
    return issues_.storage() && issues_.storage()->kind == HistoryIssue::Kind::write;
}

bool ClipboardStore::isFullySaved() const { return !isLoadBlocked_ && !dirty_ && !hasWriteIssue(); }

// The folders of the records are passed on so that a payload both in the history and on lease is
// counted once. Records of 40 and 60 bytes, with the second one leased beside a leased folder of
// 25 outside the list, make 125.
std::int64_t ClipboardStore::storageByteCount() const {
    std::int64_t total = 0;
    std::set<std::string> folders;
    for (const auto& record : records_) {
        total += record.byteCount;
        folders.insert(record.folder);
    }
    return total + payloads_.leasedBytes(folders);
}

bool ClipboardStore::isExpired(Date date) const {
    if (!retentionDays_) return false;
    // The limit itself counts as expired: with 7 days, an item exactly 604,800 seconds old is
    // gone.
    return date <= now_().addingSeconds(-static_cast<double>(*retentionDays_) * secondsPerDay);
}

// The pointer leads into records_ and is valid only until the list changes, so callers use it at
// once and do not keep it.
Result<const HistoryRecord*> ClipboardStore::record(const Uuid& id) const {
    const auto found = std::find_if(records_.begin(), records_.end(),
                                    [&](const HistoryRecord& record) { return record.entry.id == id; });
    if (found == records_.end()) return fail(HistoryStorageError::failure(localized(unavailableText)));
    return &*found;
}

Result<ClipboardItem> ClipboardStore::resolve(const Uuid& id) {
    return record(id).and_then([&](const HistoryRecord* found) { return repository_.resolve(*found); });
}

Result<ClipboardItem> ClipboardStore::resolveForClipboard(const Uuid& id) {
    auto found = record(id);
    if (!found) return fail(found.error());
    auto item = repository_.resolve(**found);
    if (!item) return fail(item.error());
    // The export may use only what the limit leaves. Leased files alone can exceed the limit, so
    // with 120 of 100 bytes in use the room is 0 and not -20.
    return payloads_.reserveExport(*item, **found, std::max<std::int64_t>(0, maxStorageBytes_ - storageByteCount()));
}

Result<std::optional<HistoryPreviewSource>> ClipboardStore::previewSource(const Uuid& id) {
    auto found = record(id);
    // An entry that is gone gives an empty answer here, not the error that resolve() returns.
    if (!found) return std::optional<HistoryPreviewSource>();
    return repository_.previewSource(**found);
}

std::set<Uuid> ClipboardStore::searchText(std::string_view query, const CancellationFlag& cancellation) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(query);
    std::set<Uuid> found;
    // A blank query finds nothing, rather than everything.
    if (trimmed.empty()) return found;
    // The records are read on every core: reading thousands of small payload files is mostly system
    // calls. Answers are then taken in list order, so failures are reported as a serial search would.
    const auto search = repository_.beginTextSearch(trimmed);
    // One slot per record lets the threads write without a lock. A slot left empty means that the
    // search was cancelled before that record was read.
    std::vector<std::optional<Result<bool>>> answers(records_.size());
    forEachIndexInParallel(records_.size(), searchGrain, [&](std::size_t index) {
        if (cancellation.isCancelled()) return;
        answers[index] = search.matches(records_[index], cancellation);
    });
    for (std::size_t index = 0; index < records_.size(); ++index) {
        // Stops at the first gap, so a cancelled search returns the matches before it and ignores
        // later answers. If records 0 to 63 and 128 to 191 were read but 64 was not, only the
        // first 64 count.
        if (!answers[index]) break;
        const Result<bool>& matches = *answers[index];
        if (!matches) {
            reportReadFailure(matches.error(), records_[index].entry.id);
        } else if (*matches) {
            found.insert(records_[index].entry.id);
        }
    }
    return found;
}

// MARK: Changing

void ClipboardStore::trim() {
    // Expired records may stand anywhere in the list, so they are removed first and by date. This
    // only marks the change; the caller has to flush.
    if (retentionDays_) {
        if (std::erase_if(records_, [&](const HistoryRecord& record) { return isExpired(record.entry.date); }) > 0) {
            dirty_ = true;
        }
    }
    // Drops from the back until both limits hold. With a limit of 100 bytes, sizes of 50, 40 and
    // 30 add up to 120, so the 30 goes and 90 remain. The total is worked out anew each round
    // because a dropped record that is still leased goes on counting. If leased files alone exceed
    // the limit, the loop ends with an empty list.
    while (!records_.empty() &&
           (static_cast<std::int64_t>(records_.size()) > maxItems_ || storageByteCount() > maxStorageBytes_)) {
        records_.pop_back();
        dirty_ = true;
    }
}

void ClipboardStore::remove(const Uuid& id) { remove(std::set<Uuid>{id}); }

void ClipboardStore::remove(const std::set<Uuid>& ids) {
    if (closed_) return;
    if (ids.empty()) return;
    if (std::erase_if(records_, [&](const HistoryRecord& record) { return ids.contains(record.entry.id); }) > 0) {
        dirty_ = true;
    }
    // Runs even if no id matched, which gives earlier unsaved changes another try.
    flush();
}

bool ClipboardStore::swapLatestEntries(const Uuid& first, const Uuid& second) {
    if (closed_ || isLoadBlocked_ || hasWriteIssue()) return false;
    // The caller names the two entries it believes are on top. If a new copy has arrived
    // meanwhile, nothing is swapped.
    if (records_.size() < 2 || records_[0].entry.id != first || records_[1].entry.id != second) return false;
    std::swap(records_[0], records_[1]);
    dirty_ = true;
    if (!flush()) {
        // Puts the old order back so that the list agrees with the answer. dirty_ stays set, so
        // the next flush commits again.
        std::swap(records_[0], records_[1]);
        return false;
    }
    return true;
}

void ClipboardStore::undoLatestSwap(const Uuid& first, const Uuid& second) {
    if (closed_) return;
    const auto position = [&](const Uuid& id) {
        return std::find_if(records_.begin(), records_.end(),
                            [&](const HistoryRecord& record) { return record.entry.id == id; });
    };
    const auto firstPosition = position(first);
    const auto secondPosition = position(second);
    if (firstPosition == records_.end() || secondPosition == records_.end()) return;
    // The pair may have moved down but must still stand in swapped order, side by side. After A, B
    // became B, A and C was copied, the list is C, B, A and the undo makes it C, A, B. If anything
    // stands between them, the order is left alone.
    if (std::next(secondPosition) != firstPosition) return;
    std::iter_swap(firstPosition, secondPosition);
    dirty_ = true;
    flush();
}

void ClipboardStore::setMaxItems(std::int64_t maxItems) {
    if (closed_) return;
    maxItems_ = HistoryLimits::itemCount.clamped(maxItems);
    trim();
    flush();
}

void ClipboardStore::setMaxStorageBytes(std::int64_t maxStorageBytes) {
    if (closed_) return;
    maxStorageBytes_ = std::max<std::int64_t>(0, maxStorageBytes);
    trim();
    flush();
}

void ClipboardStore::setRetentionDays(std::optional<std::int64_t> retentionDays) {
    if (closed_) return;
    retentionDays_ = clampedRetention(retentionDays);
    trim();
    flush();
}

// Age grows without any call to this store, so expired entries stay in the list until something
// trims it.
void ClipboardStore::purgeExpired() {
    if (closed_) return;
    trim();
    flush();
}

void ClipboardStore::setCacheSourceFiles(bool on) {
    // Captures under way were planned with the other setting, so a real change discards them;
    // setting the same value again does not. Stored records keep what they have.
    if (on != cacheFiles_) invalidateCapturePolicy();
    cacheFiles_ = on;
}

void ClipboardStore::setPersistSensitiveContent(bool on) {
    if (closed_) return;
    if (on != sensitive_) invalidateCapturePolicy();
    sensitive_ = on;
    if (!on) {
        std::erase_if(records_, [](const HistoryRecord& record) { return record.entry.isSensitive; });
        // Set even if no record was removed, so switching this off always leads to a commit
        // attempt unless loading is blocked.
        dirty_ = true;
    }
    trim();
    flush();
}

// MARK: Problems and recovery

void ClipboardStore::reportCaptureFailure(const std::string& message) {
    issues_.reportCaptureFailure(message, ownsHistory());
}

void ClipboardStore::acknowledgeCaptureFailure() {
    if (!ownsHistory()) return;
    if (auto acknowledged = issues_.acknowledgeCaptureFailure(); !acknowledged) {
        reportReadFailure(acknowledged.error(), std::nullopt);
    }
}

void ClipboardStore::reportReadFailure(const Error& error, const std::optional<Uuid>& id) {
    // An entry may have been removed since the read began, and a problem with it no longer
    // concerns the user.
    if (id && !record(*id)) return;
    issues_.reportReadFailure(error, id);
}

// Works through what can be wrong in order of dependence: the lock, then the blocked history, then
// single entries that could not be read, and finally the sweep or the commit. A failure in one of
// the first two ends the attempt.
void ClipboardStore::retryPersistence() {
    if (closed_) return;
    if (ownership_ == nullptr) {
        auto lock = ExclusiveFileLock::acquire(paths_.ownerLock());
        if (!lock) {
            blockLoading(lock.error());
            return;
        }
        ownership_ = std::move(*lock);
    }
    if (isLoadBlocked_) {
        // Copies accepted while loading was blocked exist only in records_, so they are handed to
        // the reload, whose result then replaces the list.
        auto reloaded = recovery_.reload(records_, sensitive_);
        if (!reloaded) {
            blockLoading(reloaded.error());
            return;
        }
        records_ = std::move(*reloaded);
        isLoadBlocked_ = false;
        dirty_ = true;
        trim();
    }
    auto& failures = issues_.readFailures();
    for (auto failure = failures.begin(); failure != failures.end();) {
        // An entry that can be read again leaves the list of failures. erase() returns the next
        // position, so the loop must not advance by itself.
        failure = resolve(failure->first) ? failures.erase(failure) : std::next(failure);
    }
    if (!dirty_) {
        auto collected = ownsHistory() && !isLoadBlocked_ ? payloads_.collectGarbage(records_) : Result<void>{};
        if (!collected) {
            reportReadFailure(collected.error(), std::nullopt);
        } else if (failures.empty()) {
            // Cleared only if nothing is unsaved, the sweep worked and no entry is still
            // unreadable. With unsaved changes the problem stays until flush() commits.
            issues_.storage().reset();
        } else {
            issues_.storage() = HistoryIssue{HistoryIssue::Kind::read, failures.begin()->second};
        }
    }
    flush();
}

void ClipboardStore::archiveUnreadableHistory() {
    // Without the lock the files belong to someone else, and without a blocked load there is
    // nothing to set aside, so both cases become an ordinary retry.
    if (ownership_ == nullptr || !isLoadBlocked_) {
        retryPersistence();
        return;
    }
    auto archived = recovery_.archive();
    if (archived) {
        isLoadBlocked_ = false;
        // The copies held in memory become the new history, and the flush writes them, even if
        // there are none.
        dirty_ = true;
        flush();
    } else if (HistoryRecoveryService::refusalOf(archived.error())) {
        // A refusal changes only the message: loading stays blocked, but the repository is not
        // closed as it is for other errors.
        issues_.storage() = HistoryIssue{HistoryIssue::Kind::load, archived.error().description()};
    } else {
        blockLoading(archived.error());
    }
}

// MARK: Clipboard leases

void ClipboardStore::applyLeaseChange() {
    // Leased files count towards the storage limit, so a new lease can push old entries out and an
    // ended one can free its folder. The sweep after the flush is needed when no record was
    // dropped, because flush() then returns without sweeping.
    if (isLoadBlocked_) return;
    trim();
    flush();
    collectGarbageReportingFailure();
}

void ClipboardStore::clipboardDidChange(const std::optional<std::string>& activeToken,
                                        std::optional<std::int64_t> changeCount) {
    if (!ownsHistory()) return;
    auto changed = payloads_.observeClipboard(activeToken, changeCount);
    if (!changed) {
        reportReadFailure(changed.error(), std::nullopt);
    } else if (*changed) {
        applyLeaseChange();
    }
}

void ClipboardStore::clipboardDidPublish(const std::optional<std::string>& token, std::int64_t changeCount) {
    if (!ownsHistory()) return;
    // The same book-keeping as an observation; one older than what is known is ignored.
    auto recorded = payloads_.observeClipboard(token, changeCount);
    if (!recorded) {
        reportReadFailure(recorded.error(), std::nullopt);
    } else if (*recorded) {
        applyLeaseChange();
    }
}

void ClipboardStore::releaseClipboardLease(const std::string& token) {
    if (!ownsHistory()) return;
    if (auto released = payloads_.releaseClipboardLease(token); !released) {
        reportReadFailure(released.error(), std::nullopt);
    } else {
        applyLeaseChange();
    }
}

// MARK: Persistence

void ClipboardStore::collectGarbageReportingFailure() {
    if (!ownsHistory() || isLoadBlocked_) return;
    if (auto collected = payloads_.collectGarbage(records_); !collected) {
        // Filed as a read problem on purpose of its effect: hasWriteIssue() stays false, so a
        // failed sweep here does not make later copies count as unsaveable.
        issues_.storage() =
            HistoryIssue{HistoryIssue::Kind::read, HistoryIssues::cleanupFailedMessage(collected.error())};
    }
}

// True means that nothing is left to save. A blocked history is never written, a closed one can
// only tell whether changes were left over, and without changes an earlier write problem still
// makes the answer false.
bool ClipboardStore::flush() {
    if (isLoadBlocked_) return false;
    if (closed_) return !dirty_;
    if (!dirty_) return !hasWriteIssue();
    if (auto committed = repository_.commit(records_); !committed) {
        issues_.reportWriteFailure(committed.error());
        return false;
    }
    payloads_.setCommitted(records_);
    std::set<Uuid> liveIds;
    for (auto& record : records_) {
        // Let go only after the commit has succeeded; a failed one returns above and leaves it for
        // the next try.
        record.pending.reset();
        liveIds.insert(record.entry.id);
    }
    dirty_ = false;
    issues_.didCommit(liveIds);
    collectGarbageReportingFailure();
    return true;
}

bool ClipboardStore::close() {
    flush();
    // A refused close leaves the store open with its lock, so the caller can retry the save and
    // close again.
    if (!isFullySaved()) return false;
    repository_.close();
    // The lock is released after the repository is closed, so the next owner does not meet this
    // one still at work on the files.
    ownership_.reset();
    closed_ = true;
    return true;
}

}  // namespace corvale
