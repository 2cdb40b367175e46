#pragma once

#include "CorvaleCore/history/ClipboardStore.h"
#include "CorvaleCore/history/HistoryCaptureSink.h"
#include "CorvaleCore/history/HistoryIssue.h"
#include "CorvaleCore/history/HistoryPreviewCache.h"
#include "CorvaleCore/history/PreviewImaging.h"
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/CancellationFlag.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/SerialQueue.h"
#include "CorvaleCore/runtime/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvale {

/// The history service the application talks to. It wraps one clipboard store and confines all work
/// on it to the worker queue (".history"), stages captured items on a second queue (".staging", one
/// at a time, in acceptance order, so records enter the history in capture order and copying files
/// never blocks the history), bounds the captured data waiting in memory by the history's own item
/// and byte limits, and republishes the history and its problem as observable state on the main
/// queue.
///
/// Threads: `append`, `setMaxItems`, `setMaxStorageBytes` and `pendingCaptureBytes` may be called
/// from any thread (each takes the admission mutex briefly, never while waiting for a queue or calling
/// the store); everything else from the main thread. The observable state, the admission and
/// repository issues and every completion belong to the main queue; the clipboard store, the
/// capture book-keeping and the drain waiters to the worker queue. The drain time-outs are timed on
/// the main queue's clock and checked on the worker queue. Every completion is called exactly once,
/// on the main queue.
class BackgroundHistoryStore : public HistoryCaptureSink, public std::enable_shared_from_this<BackgroundHistoryStore> {
public:
    /// Runs on the staging queue just before an item is staged.
    using BeforeStage = std::function<void(const ClipboardItem&)>;

    struct Configuration {
        /// The wrapped store's settings, lease token and clock.
        ClipboardStore::Configuration store;
        /// The pasteboard whose contents decide the clipboard lease at start-up; without it the
        /// store's `activeClipboardLease` is taken as verified.
        std::optional<std::string> initialClipboard;
        BeforeStage beforeStage;
        /// Seconds a flush, close or removal waits for captures still being staged.
        double drainTimeout = 5.0;
        /// Decodes images and finds file icons for the entries' pictures; without it there are none.
        std::shared_ptr<PreviewImaging> previewImaging;
    };

    /// Returns at once; the history loads on the worker queue and is published when loaded.
    [[nodiscard]] static std::shared_ptr<BackgroundHistoryStore> make(std::shared_ptr<MainQueue> mainQueue,
                                                                      Configuration configuration);
    ~BackgroundHistoryStore() override;
    BackgroundHistoryStore(const BackgroundHistoryStore&) = delete;
    BackgroundHistoryStore& operator=(const BackgroundHistoryStore&) = delete;

    // Observable state (main thread).
    [[nodiscard]] WillChangeAnnouncer& objectWillChange() { return objectWillChange_; }
    /// The history, newest first, as last published.
    [[nodiscard]] const Observable<std::vector<HistoryEntry>>& items() const { return items_; }
    [[nodiscard]] Observable<std::vector<HistoryEntry>>& items() { return items_; }
    [[nodiscard]] const Observable<std::optional<HistoryIssue>>& issue() const { return issue_; }
    [[nodiscard]] Observable<std::optional<HistoryIssue>>& issue() { return issue_; }
    /// The pictures of the entries, kept to the published history; null without preview imaging.
    [[nodiscard]] const std::shared_ptr<HistoryPreviewCache>& previews() const { return previews_; }
    /// True until the first publication.
    [[nodiscard]] const Observable<bool>& isLoading() const { return isLoading_; }
    [[nodiscard]] Observable<bool>& isLoading() { return isLoading_; }
    [[nodiscard]] const Observable<bool>& isLoadBlocked() const { return isLoadBlocked_; }
    [[nodiscard]] Observable<bool>& isLoadBlocked() { return isLoadBlocked_; }
    /// The history base folder followed by "Storage".
    [[nodiscard]] const std::filesystem::path& storageDirectory() const { return storageDirectory_; }
    /// Estimated bytes of captures accepted and not yet finished. Any thread.
    [[nodiscard]] std::int64_t pendingCaptureBytes() const;

    /// The memory `item` is estimated to hold while it waits: 128, plus per pasteboard item 128 plus,
    /// per representation, its type's and data's lengths plus 88.
    [[nodiscard]] static std::int64_t estimatedBytes(const ClipboardItem& item);

    // Capture.
    /// Accepts `item` for staging and commit in the background; false (and the "historyBusy" capture
    /// problem) when the captures waiting already fill the item or byte limit. Never touches the disk.
    /// Any thread.
    bool append(const ClipboardItem& item) override;
    /// Shows a capture problem.
    void reportCaptureFailure(const std::string& message) override;
    /// Clears the capture problem shown by this object at once, and the stored one in the background.
    void acknowledgeCaptureFailure();

    // Forwarded to the clipboard store in the background, followed by a publication.
    void clipboardDidChange(std::optional<std::string> activeToken, std::optional<std::int64_t> changeCount) override;
    void clipboardDidPublish(std::optional<std::string> token, std::int64_t changeCount);
    void releaseClipboardLease(std::string token);
    void undoLatestSwap(Uuid first, Uuid second);
    void setRetentionDays(std::optional<std::int64_t> retentionDays);
    void purgeExpired();
    void setCacheSourceFiles(bool on);
    void setPersistSensitiveContent(bool on);
    void retryPersistence();
    void archiveUnreadableHistory();
    /// Also bounds admission at once. Any thread.
    void setMaxItems(std::int64_t maxItems);
    /// Also bounds admission at once. Any thread.
    void setMaxStorageBytes(std::int64_t maxStorageBytes);

    // With completions.
    void swapLatestEntries(Uuid first, Uuid second, std::function<void(bool)> completion);
    /// Removes the entries and throws away captures of those items still being staged; the completion
    /// learns whether everything is saved once no capture is in flight (false after the time-out).
    void remove(std::set<Uuid> ids, std::function<void(bool)> completion);
    void remove(Uuid id);
    /// The item for restoring (`forClipboard`: with its exported files leased); a failure is also
    /// reported as a read failure of that entry.
    void resolve(Uuid id, bool forClipboard, std::function<void(Result<ClipboardItem>)> completion);
    /// Where an image entry's picture comes from; nothing on any failure, which is not reported. The
    /// preview cache of the entries' pictures reads through here.
    void previewSource(Uuid id, std::function<void(std::optional<HistoryPreviewSource>)> completion);
    /// The ids of the entries whose text contains `query`; the partial result of a cancelled search is
    /// still delivered, for the caller to ignore.
    void searchText(std::string query, std::shared_ptr<CancellationFlag> cancellation,
                    std::function<void(std::set<Uuid>)> completion);
    /// Waits for the captures in flight, then commits; true when everything is saved.
    void flush(std::function<void(bool)> completion);
    /// Waits for the captures in flight, then closes the store (releasing the history lock); false
    /// when it refused to close or the wait timed out.
    void close(std::function<void(bool)> completion);

private:
    BackgroundHistoryStore(std::shared_ptr<MainQueue> mainQueue, const Configuration& configuration);
    void start(ClipboardStore::Configuration storeConfiguration, std::optional<std::string> initialClipboard);

    /// Puts `work` on the worker queue with the store; nothing once this object is gone.
    void onWorker(std::function<void(BackgroundHistoryStore&, ClipboardStore&)> work);
    /// Fire and forget: `work` on the store, then a publication.
    void forward(std::function<void(ClipboardStore&)> work);
    /// Calls `completion` with `value` on the main queue.
    template <typename Value>
    void complete(std::function<void(Value)> completion, Value value);

    // Worker queue.
    void publish();
    void beginCapture(const ClipboardItem& item, std::int64_t estimate);
    void finishCapture(const HistoryCapturePlan& plan, const Result<HistoryRecord>& result, std::int64_t estimate);
    void releaseAdmission(std::int64_t estimate);
    void waitForStages(std::function<void()> body, std::function<void()> timedOut);
    void drainTimedOut(const Uuid& waiter, const std::function<void()>& timedOut);

    const std::shared_ptr<MainQueue> mainQueue_;
    std::shared_ptr<HistoryPreviewCache> previews_;
    std::filesystem::path storageDirectory_;

    // Main queue.
    WillChangeAnnouncer objectWillChange_;
    Observable<std::vector<HistoryEntry>> items_{{}, &objectWillChange_};
    Observable<std::optional<HistoryIssue>> issue_{std::nullopt, &objectWillChange_};
    Observable<bool> isLoading_{true, &objectWillChange_};
    Observable<bool> isLoadBlocked_{false, &objectWillChange_};
    std::optional<HistoryIssue> admissionIssue_;
    std::optional<HistoryIssue> latestRepositoryIssue_;

    // Admission, any thread under the mutex.
    mutable std::mutex admissionLock_;
    std::int64_t pendingBytes_ = 0;
    std::int64_t pendingCount_ = 0;
    std::int64_t byteLimit_;
    std::int64_t itemLimit_;

    // Worker queue.
    BeforeStage beforeStage_;
    double drainTimeout_;
    std::int64_t activeStages_ = 0;
    std::map<std::string, Uuid> activeCaptureIds_;
    std::set<Uuid> cancelledCaptureIds_;
    std::map<Uuid, std::function<void()>> drainWaiters_;
    std::shared_ptr<ClipboardStore> repository_;

    // Declared last so that they are destroyed first: their remaining tasks run while the rest lives.
    SerialQueue staging_{".staging"};
    SerialQueue worker_{".history"};
};

}  // namespace corvale
