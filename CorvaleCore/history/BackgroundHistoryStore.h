#pragma once

#include "CorvaleCore/history/ClipboardStore.h"
#include "CorvaleCore/history/HistoryCaptureSink.h"
#include "CorvaleCore/history/HistoryCommands.h"
#include "CorvaleCore/history/HistoryIssue.h"
#include "CorvaleCore/history/HistoryPolicy.h"
#include "CorvaleCore/history/HistoryPreviewCache.h"
#include "CorvaleCore/history/HistoryRestoreSource.h"
#include "CorvaleCore/history/PreviewImaging.h"
#include "CorvaleCore/history/PublishedHistory.h"
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/CancellationFlag.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/TaskRunner.h"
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
/// queue. Callers see it through its roles: the published history, the commands, the policy that the
/// settings set, the restore source and the capture sink.
///
/// Threads: `append`, `setMaxItems`, `setMaxStorageBytes` and `pendingCaptureBytes` may be called
/// from any thread (each takes the admission mutex briefly, never while waiting for a queue or calling
/// the store); everything else from the main thread. The observable state, the admission and
/// repository issues and every completion belong to the main queue; the clipboard store, the
/// capture book-keeping, the drain waiters and their time-outs (timed on the worker's clock) to the
/// worker queue. Every completion is called exactly once, on the main queue.
class BackgroundHistoryStore final : public PublishedHistory,
                                     public HistoryCommands,
                                     public HistoryPolicy,
                                     public HistoryRestoreSource,
                                     public HistoryCaptureSink,
                                     public std::enable_shared_from_this<BackgroundHistoryStore> {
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
        /// Makes the worker, staging and preview queues.
        TaskRunnerFactory runners = serialQueues();
    };

    /// Returns at once; the history loads on the worker queue and is published when loaded.
    [[nodiscard]] static std::shared_ptr<BackgroundHistoryStore> make(std::shared_ptr<MainQueue> mainQueue,
                                                                      Configuration configuration);
    ~BackgroundHistoryStore() override;
    BackgroundHistoryStore(const BackgroundHistoryStore&) = delete;
    BackgroundHistoryStore& operator=(const BackgroundHistoryStore&) = delete;

    // The published history (main thread).
    [[nodiscard]] WillChangeAnnouncer& objectWillChange() override { return objectWillChange_; }
    [[nodiscard]] const Observable<std::vector<HistoryEntry>>& items() const override { return items_; }
    [[nodiscard]] const Observable<std::optional<HistoryIssue>>& issue() const override { return issue_; }
    [[nodiscard]] const Observable<bool>& isLoading() const override { return isLoading_; }
    [[nodiscard]] const Observable<bool>& isLoadBlocked() const override { return isLoadBlocked_; }
    [[nodiscard]] const std::shared_ptr<HistoryPreviewCache>& previews() const override { return previews_; }
    /// The history base folder followed by "Storage".
    [[nodiscard]] const std::filesystem::path& storageDirectory() const override { return storageDirectory_; }
    /// The same state, to be set as if it had been published: for tests that show a history of their
    /// own making.
    [[nodiscard]] Observable<std::vector<HistoryEntry>>& items() { return items_; }
    [[nodiscard]] Observable<std::optional<HistoryIssue>>& issue() { return issue_; }
    [[nodiscard]] Observable<bool>& isLoading() { return isLoading_; }
    [[nodiscard]] Observable<bool>& isLoadBlocked() { return isLoadBlocked_; }
    /// Estimated bytes of captures accepted and not yet finished. Any thread.
    [[nodiscard]] std::int64_t pendingCaptureBytes() const;

    /// The memory `item` is estimated to hold while it waits: 128, plus per pasteboard item 128 plus,
    /// per representation, its type's and data's lengths plus 88.
    [[nodiscard]] static std::int64_t estimatedBytes(const ClipboardItem& item);

    // The capture sink.
    /// Accepts `item` for staging and commit in the background; false (and the "historyBusy" capture
    /// problem) when the captures waiting already fill the item or byte limit. Never touches the disk.
    /// Any thread.
    bool append(const ClipboardItem& item) override;
    void reportCaptureFailure(const std::string& message) override;
    void clipboardDidChange(std::optional<std::string> activeToken, std::optional<std::int64_t> changeCount) override;

    // The commands.
    /// Removes the entries and throws away captures of those items still being staged; the completion
    /// learns whether everything is saved once no capture is in flight (false after the time-out).
    void remove(std::set<Uuid> ids, std::function<void(bool)> completion) override;
    void searchText(std::string query, std::shared_ptr<CancellationFlag> cancellation,
                    std::function<void(std::set<Uuid>)> completion) override;
    void retryPersistence() override;
    void archiveUnreadableHistory() override;
    /// Clears the capture problem shown by this object at once, and the stored one in the background.
    void acknowledgeCaptureFailure() override;
    void purgeExpired() override;

    // The restore source.
    void resolve(Uuid id, bool forClipboard, std::function<void(Result<ClipboardItem>)> completion) override;
    void remove(Uuid id) override;
    void releaseClipboardLease(std::string token) override;
    void swapLatestEntries(Uuid first, Uuid second, std::function<void(bool)> completion) override;
    void undoLatestSwap(Uuid first, Uuid second) override;
    void clipboardDidPublish(std::optional<std::string> token, std::int64_t changeCount) override;

    // The policy.
    void setRetentionDays(std::optional<std::int64_t> retentionDays) override;
    void setCacheSourceFiles(bool on) override;
    void setPersistSensitiveContent(bool on) override;
    /// Also bounds admission at once. Any thread.
    void setMaxItems(std::int64_t maxItems) override;
    /// Also bounds admission at once. Any thread.
    void setMaxStorageBytes(std::int64_t maxStorageBytes) override;

    // The application's lifetime.
    /// Where an image entry's picture comes from; nothing on any failure, which is not reported. The
    /// preview cache of the entries' pictures reads through here.
    void previewSource(Uuid id, std::function<void(std::optional<HistoryPreviewSource>)> completion);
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
    /// Runs the clipboard store's `operation` with `arguments` on the worker queue, then publishes:
    /// each operation that changes the history is the store's own, named here once.
    template <typename... Parameters, typename... Arguments>
    void forward(void (ClipboardStore::*operation)(Parameters...), Arguments... arguments) {
        onWorker([operation, arguments...](BackgroundHistoryStore& self, ClipboardStore& store) {
            (store.*operation)(arguments...);
            self.publish();
        });
    }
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
    std::shared_ptr<ClipboardStore> clipboardStore_;

    // Declared last so that they are destroyed first: their remaining tasks run while the rest lives.
    std::unique_ptr<TaskRunner> staging_;
    std::unique_ptr<TaskRunner> worker_;
};

}  // namespace corvale
