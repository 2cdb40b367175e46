#include "CorvaleCore/history/BackgroundHistoryStore.h"

#include "CorvaleCore/capture/ClipboardOwnershipBootstrap.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/WeakCallback.h"
#include "CorvaleCore/storage/HistoryLimits.h"
#include "CorvaleCore/storage/HistoryStorageDefaults.h"

#include <algorithm>
#include <unordered_set>

namespace corvale {

namespace {

constexpr std::string_view tableName = "BackgroundHistoryStoreIntl";
constexpr LocalizedText historyBusyText{tableName, "historyBusy",
                                        "The copy was skipped because the history is still saving earlier copies.",
                                        "BackgroundHistoryStore: historyBusy."};
constexpr LocalizedText capturePendingText{tableName, "capturePending",
                                           "Some copies were still being saved and may not be in the history yet.",
                                           "BackgroundHistoryStore: capturePending."};
const LocalizedTextTable table{&historyBusyText, &capturePendingText};

// Counted once for the copy and once more for each pasteboard item, so even an empty copy has a
// cost and cannot pass a byte limit of zero.
constexpr std::int64_t estimateOverheadBytes = 128;

}  // namespace

std::shared_ptr<BackgroundHistoryStore> BackgroundHistoryStore::make(std::shared_ptr<MainQueue> mainQueue,
                                                                     Configuration configuration) {
    std::shared_ptr<BackgroundHistoryStore> store(new BackgroundHistoryStore(mainQueue, configuration));
    if (configuration.previewImaging) {
        // The cache asks through a weak reference: once the store is gone its source never answers.
        store->previews_ = HistoryPreviewCache::make(
            std::move(mainQueue), std::move(configuration.previewImaging),
            [weakStore = std::weak_ptr(store)](const Uuid& id, HistoryPreviewCache::SourceAnswer answer) {
                if (const auto strongStore = weakStore.lock()) strongStore->previewSource(id, std::move(answer));
            },
            configuration.runners);
    }
    store->start(std::move(configuration.store), std::move(configuration.initialClipboard));
    return store;
}

BackgroundHistoryStore::BackgroundHistoryStore(std::shared_ptr<MainQueue> mainQueue, const Configuration& configuration)
    : mainQueue_(std::move(mainQueue)),
      byteLimit_(std::max<std::int64_t>(0, configuration.store.maxStorageBytes)),
      itemLimit_(HistoryLimits::itemCount.clamped(configuration.store.maxItems)),
      beforeStage_(configuration.beforeStage),
      drainTimeout_(configuration.drainTimeout),
      staging_(configuration.runners(".staging")),
      worker_(configuration.runners(".history")) {
    const HistoryStoragePaths paths{configuration.store.directory ? *configuration.store.directory
                                                                  : HistoryStoragePaths::defaultBase()};
    storageDirectory_ = paths.storage();
}

BackgroundHistoryStore::~BackgroundHistoryStore() = default;

void BackgroundHistoryStore::start(ClipboardStore::Configuration storeConfiguration,
                                   std::optional<std::string> initialClipboard) {
    worker_->async(weakCallback(weak_from_this(),
                                [storeConfiguration = std::move(storeConfiguration),
                                 initialClipboard = std::move(initialClipboard)](BackgroundHistoryStore& self) mutable {
                                    if (initialClipboard) {
                                        // Blocks this first task only, for at most the observation's own time-out.
                                        const auto observation = ClipboardOwnershipBootstrap::read(*initialClipboard);
                                        if (observation.succeeded && observation.origin)
                                            storeConfiguration.activeClipboardLease = observation.origin;
                                        storeConfiguration.clipboardOwnershipVerified = observation.succeeded;
                                    } else {
                                        storeConfiguration.clipboardOwnershipVerified = true;
                                    }
                                    self.clipboardStore_ = ClipboardStore::make(std::move(storeConfiguration));
                                    self.publish();
                                }));
}

// MARK: Queues

void BackgroundHistoryStore::onWorker(std::function<void(BackgroundHistoryStore&, ClipboardStore&)> work) {
    worker_->async(weakCallback(weak_from_this(), [work = std::move(work)](BackgroundHistoryStore& self) {
        work(self, *self.clipboardStore_);
    }));
}

template <typename Value>
void BackgroundHistoryStore::complete(std::function<void(Value)> completion, Value value) {
    // The completion runs on the main queue, and an empty one is skipped. The task holds no
    // reference to the store, so an answer once posted does not depend on the store staying alive.
    mainQueue_->post([completion = std::move(completion), value = std::move(value)]() mutable {
        if (completion) completion(std::move(value));
    });
}

void BackgroundHistoryStore::publish() {
    auto summaries = clipboardStore_->summaries();
    auto repositoryIssue = clipboardStore_->issue();
    const bool loadBlocked = clipboardStore_->isLoadBlocked();
    mainQueue_->post(weakCallback(weak_from_this(), [summaries = std::move(summaries), repositoryIssue,
                                                     loadBlocked](BackgroundHistoryStore& self) mutable {
        if (self.previews_) {
            std::unordered_set<Uuid> ids;
            for (const HistoryEntry& entry : summaries)
                ids.insert(entry.id);
            self.previews_->retainOnly(ids);
        }
        self.items_.set(std::move(summaries));
        self.latestRepositoryIssue_ = std::move(repositoryIssue);
        self.issue_.set(self.latestRepositoryIssue_ ? self.latestRepositoryIssue_ : self.admissionIssue_);
        self.isLoadBlocked_.set(loadBlocked);
        self.isLoading_.set(false);
    }));
}

// MARK: Admission and capture

std::int64_t BackgroundHistoryStore::estimatedBytes(const ClipboardItem& item) {
    std::int64_t total = estimateOverheadBytes;
    for (const auto& content : item.pasteboardItems()) {
        total += estimateOverheadBytes;
        for (const auto& representation : content.representations) {
            total += static_cast<std::int64_t>(representation.type.size() + representation.data.size()) +
                     HistoryStorageDefaults::representationOverheadBytes;
        }
    }
    return total;
}

std::int64_t BackgroundHistoryStore::pendingCaptureBytes() const {
    std::lock_guard lock(admissionLock_);
    return pendingBytes_;
}

// Reserves room for a copy and queues it. True means admitted, not saved: later failures show up
// through the published issue.
bool BackgroundHistoryStore::append(const ClipboardItem& item) {
    const std::int64_t estimate = estimatedBytes(item);
    bool admitted = false;
    {
        std::lock_guard lock(admissionLock_);
        // The min keeps the room from going negative when the limit was lowered below what is
        // pending. With a limit of 1000 and 700 pending, an estimate of 300 is admitted and 301 is
        // not; with the limit lowered to 500 the room is 0.
        admitted = pendingCount_ < itemLimit_ && byteLimit_ - std::min(pendingBytes_, byteLimit_) >= estimate;
        if (admitted) {
            pendingBytes_ += estimate;
            pendingCount_ += 1;
        }
    }
    if (!admitted) {
        // Reported after the lock is released, so the lock covers the arithmetic only.
        reportCaptureFailure(localized(historyBusyText));
        return false;
    }
    // The estimate travels with the capture, so that exactly the reserved amount is given back
    // later.
    onWorker([item, estimate](BackgroundHistoryStore& self, ClipboardStore&) { self.beginCapture(item, estimate); });
    return true;
}

// Call once for each admitted capture, with the estimate append reserved; anything else would
// leave the totals off for good.
void BackgroundHistoryStore::releaseAdmission(std::int64_t estimate) {
    std::lock_guard lock(admissionLock_);
    pendingBytes_ -= estimate;
    pendingCount_ -= 1;
}

void BackgroundHistoryStore::beginCapture(const ClipboardItem& item, std::int64_t estimate) {
    auto plan = clipboardStore_->beginCapture(item);
    if (!plan) {
        releaseAdmission(estimate);
        publish();
        return;
    }
    activeStages_ += 1;
    activeCaptureIds_[plan->folder] = item.id();
    staging_->async(weakCallback(weak_from_this(), [plan = std::move(*plan), estimate](BackgroundHistoryStore& self) {
        if (self.beforeStage_) self.beforeStage_(plan.original);
        auto result = plan.stage();
        self.worker_->async(weakCallback(self.weak_from_this(),
                                         [plan, result = std::move(result), estimate](BackgroundHistoryStore& self) {
                                             self.finishCapture(plan, result, estimate);
                                         }));
    }));
}

void BackgroundHistoryStore::finishCapture(const HistoryCapturePlan& plan, const Result<HistoryRecord>& result,
                                           std::int64_t estimate) {
    const Uuid id = plan.original.id();
    if (cancelledCaptureIds_.contains(id)) {
        clipboardStore_->cancelCapture(plan);
    } else {
        clipboardStore_->finishCapture(plan, result);
    }
    activeCaptureIds_.erase(plan.folder);
    const bool stillInFlight = std::any_of(activeCaptureIds_.begin(), activeCaptureIds_.end(),
                                           [&](const auto& capture) { return capture.second == id; });
    if (!stillInFlight) cancelledCaptureIds_.erase(id);
    releaseAdmission(estimate);
    activeStages_ -= 1;
    publish();
    if (activeStages_ == 0) {
        auto waiters = std::move(drainWaiters_);
        drainWaiters_.clear();
        for (auto& [waiter, body] : waiters)
            body();
    }
}

void BackgroundHistoryStore::reportCaptureFailure(const std::string& message) {
    forward(&ClipboardStore::reportCaptureFailure, message);
    mainQueue_->post(weakCallback(weak_from_this(), [message](BackgroundHistoryStore& self) {
        self.admissionIssue_ = HistoryIssue{HistoryIssue::Kind::capture, message};
        self.issue_.set(self.latestRepositoryIssue_ ? self.latestRepositoryIssue_ : self.admissionIssue_);
    }));
}

void BackgroundHistoryStore::acknowledgeCaptureFailure() {
    admissionIssue_.reset();
    forward(&ClipboardStore::acknowledgeCaptureFailure);
}

// MARK: Forwarded changes

void BackgroundHistoryStore::clipboardDidChange(std::optional<std::string> activeToken,
                                                std::optional<std::int64_t> changeCount) {
    forward(&ClipboardStore::clipboardDidChange, std::move(activeToken), changeCount);
}

void BackgroundHistoryStore::clipboardDidPublish(std::optional<std::string> token, std::int64_t changeCount) {
    forward(&ClipboardStore::clipboardDidPublish, std::move(token), changeCount);
}

void BackgroundHistoryStore::releaseClipboardLease(std::string token) {
    forward(&ClipboardStore::releaseClipboardLease, std::move(token));
}

void BackgroundHistoryStore::undoLatestSwap(Uuid first, Uuid second) {
    forward(&ClipboardStore::undoLatestSwap, first, second);
}

void BackgroundHistoryStore::setRetentionDays(std::optional<std::int64_t> retentionDays) {
    forward(&ClipboardStore::setRetentionDays, retentionDays);
}

void BackgroundHistoryStore::purgeExpired() { forward(&ClipboardStore::purgeExpired); }

void BackgroundHistoryStore::setCacheSourceFiles(bool on) { forward(&ClipboardStore::setCacheSourceFiles, on); }

void BackgroundHistoryStore::setPersistSensitiveContent(bool on) {
    forward(&ClipboardStore::setPersistSensitiveContent, on);
}

void BackgroundHistoryStore::retryPersistence() { forward(&ClipboardStore::retryPersistence); }

void BackgroundHistoryStore::archiveUnreadableHistory() { forward(&ClipboardStore::archiveUnreadableHistory); }

void BackgroundHistoryStore::setMaxItems(std::int64_t maxItems) {
    {
        std::lock_guard lock(admissionLock_);
        itemLimit_ = HistoryLimits::itemCount.clamped(maxItems);
    }
    forward(&ClipboardStore::setMaxItems, maxItems);
}

void BackgroundHistoryStore::setMaxStorageBytes(std::int64_t maxStorageBytes) {
    {
        std::lock_guard lock(admissionLock_);
        byteLimit_ = std::max<std::int64_t>(0, maxStorageBytes);
    }
    forward(&ClipboardStore::setMaxStorageBytes, maxStorageBytes);
}

// MARK: Operations with completions

void BackgroundHistoryStore::swapLatestEntries(Uuid first, Uuid second, std::function<void(bool)> completion) {
    onWorker([=, completion = std::move(completion)](BackgroundHistoryStore& self, ClipboardStore& store) {
        const bool swapped = store.swapLatestEntries(first, second);
        // Published before the answer is posted, so the new order is on its way to the main queue
        // ahead of the completion.
        self.publish();
        self.complete(completion, swapped);
    });
}

void BackgroundHistoryStore::remove(std::set<Uuid> ids, std::function<void(bool)> completion) {
    onWorker([ids = std::move(ids), completion = std::move(completion)](BackgroundHistoryStore& self,
                                                                        ClipboardStore& store) {
        for (const auto& [folder, id] : self.activeCaptureIds_) {
            if (ids.contains(id)) self.cancelledCaptureIds_.insert(id);
        }
        store.cancelCaptures(ids);
        store.remove(ids);
        self.publish();
        self.waitForStages(
            [&self, completion] {
                self.publish();
                self.complete(completion, self.clipboardStore_->isFullySaved());
            },
            [&self, completion] {
                self.publish();
                self.complete(completion, false);
            });
    });
}

// The empty completion is fine, since complete checks for one.
void BackgroundHistoryStore::remove(Uuid id) { remove({id}, {}); }

void BackgroundHistoryStore::resolve(Uuid id, bool forClipboard,
                                     std::function<void(Result<ClipboardItem>)> completion) {
    onWorker([=, completion = std::move(completion)](BackgroundHistoryStore& self, ClipboardStore& store) {
        auto item = forClipboard ? store.resolveForClipboard(id) : store.resolve(id);
        if (!item) {
            // The failure is recorded and published ahead of the completion, which receives the
            // same error.
            store.reportReadFailure(item.error(), id);
            self.publish();
        }
        self.complete(completion, std::move(item));
    });
}

void BackgroundHistoryStore::previewSource(Uuid id,
                                           std::function<void(std::optional<HistoryPreviewSource>)> completion) {
    onWorker([=, completion = std::move(completion)](BackgroundHistoryStore& self, ClipboardStore& store) {
        auto source = store.previewSource(id);
        // A failed read and an entry without a source both answer with nullopt; unlike in resolve,
        // the failure is not reported.
        self.complete(completion, source ? std::move(*source) : std::nullopt);
    });
}

void BackgroundHistoryStore::searchText(std::string query, std::shared_ptr<CancellationFlag> cancellation,
                                        std::function<void(std::set<Uuid>)> completion) {
    onWorker([query = std::move(query), cancellation = std::move(cancellation), completion = std::move(completion)](
                 BackgroundHistoryStore& self, ClipboardStore& store) {
        // The flag is shared so that the caller can set it while the search runs. It must not be
        // null.
        auto found = store.searchText(query, *cancellation);
        self.publish();
        self.complete(completion, std::move(found));
    });
}

void BackgroundHistoryStore::flush(std::function<void(bool)> completion) {
    onWorker([completion = std::move(completion)](BackgroundHistoryStore& self, ClipboardStore&) {
        self.waitForStages(
            [&self, completion] {
                self.clipboardStore_->flush();
                self.publish();
                self.complete(completion, self.clipboardStore_->isFullySaved());
            },
            [&self, completion] { self.complete(completion, false); });
    });
}

void BackgroundHistoryStore::close(std::function<void(bool)> completion) {
    onWorker([completion = std::move(completion)](BackgroundHistoryStore& self, ClipboardStore&) {
        self.waitForStages([&self, completion] { self.complete(completion, self.clipboardStore_->close()); },
                           [&self, completion] { self.complete(completion, false); });
    });
}

// MARK: Draining

void BackgroundHistoryStore::waitForStages(std::function<void()> body, std::function<void()> timedOut) {
    if (activeStages_ <= 0) {
        body();
        return;
    }
    const Uuid waiter = Uuid::random();
    drainWaiters_[waiter] = std::move(body);
    // Timed on the worker's own clock, which owns the waiters.
    worker_->asyncAfter(Duration(drainTimeout_),
                        weakCallback(weak_from_this(), [waiter, timedOut](BackgroundHistoryStore& self) {
                            self.drainTimedOut(waiter, timedOut);
                        }));
}

void BackgroundHistoryStore::drainTimedOut(const Uuid& waiter, const std::function<void()>& timedOut) {
    if (drainWaiters_.erase(waiter) == 0) return;
    clipboardStore_->reportCaptureFailure(localized(capturePendingText));
    publish();
    timedOut();
}

}  // namespace corvale
