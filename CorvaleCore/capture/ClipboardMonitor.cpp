#include "CorvaleCore/capture/ClipboardMonitor.h"

#include "CorvaleCore/capture/ClipboardCapturePolicy.h"
#include "CorvaleCore/capture/ClipboardCaptureProcess.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/WeakCallback.h"

namespace corvale {

Result<std::shared_ptr<ClipboardMonitor>> ClipboardMonitor::make(std::shared_ptr<MainQueue> mainQueue,
                                                                 Duration interval, std::string_view pasteboardName,
                                                                 std::shared_ptr<Workspace> workspace) {
    if (!workspace) {
        auto opened = openWorkspace(*mainQueue);
        if (!opened) return fail(opened.error());
        workspace = *std::move(opened);
    }
    // The monitor keeps the workspace alive through its notification source; the activity source
    // only borrows it.
    ActivitySource activity = [borrowed = std::weak_ptr<Workspace>(workspace)] {
        const auto current = borrowed.lock();
        return current ? sampleApplicationActivity(*current) : ApplicationActivity{};
    };
    return make(std::move(mainQueue), interval, pasteboardName, ClipboardCaptureProcess::make(), std::move(activity),
                std::move(workspace));
}

Result<std::shared_ptr<ClipboardMonitor>> ClipboardMonitor::make(std::shared_ptr<MainQueue> mainQueue,
                                                                 Duration interval, std::string_view pasteboardName,
                                                                 std::shared_ptr<ClipboardReading> reader,
                                                                 ActivitySource activity,
                                                                 std::shared_ptr<Workspace> workspaceNotifications) {
    auto pasteboard = openPasteboard(pasteboardName);
    if (!pasteboard) return fail(pasteboard.error());
    std::shared_ptr<ClipboardMonitor> monitor(
        new ClipboardMonitor(std::move(mainQueue), interval, *std::move(pasteboard), std::move(reader),
                             std::move(activity), std::move(workspaceNotifications)));
    monitor->observeOwnWrites();
    return monitor;
}

ClipboardMonitor::ClipboardMonitor(std::shared_ptr<MainQueue> mainQueue, Duration interval,
                                   std::shared_ptr<Pasteboard> pasteboard, std::shared_ptr<ClipboardReading> reader,
                                   ActivitySource activity, std::shared_ptr<Workspace> workspaceNotifications)
    : mainQueue_(std::move(mainQueue)),
      interval_(interval),
      pasteboard_(std::move(pasteboard)),
      reader_(std::move(reader)),
      activity_(std::move(activity)),
      workspaceNotifications_(std::move(workspaceNotifications)),
      changeCount_(pasteboard_->changeCount()),
      currentActivity_(activity_ ? activity_() : ApplicationActivity{}) {}

ClipboardMonitor::~ClipboardMonitor() {
    endObservation();
    reader_->cancel();
}

void ClipboardMonitor::start() {
    stop();
    const auto pollOnNotification = [](ClipboardMonitor& monitor, const std::shared_ptr<RunningApplication>&) {
        monitor.poll();
    };
    if (workspaceNotifications_) {
        workspaceObservers_.push_back(
            workspaceNotifications_->observeActivation(weakCallback(weak_from_this(), pollOnNotification)));
        workspaceObservers_.push_back(
            workspaceNotifications_->observeLaunch(weakCallback(weak_from_this(), pollOnNotification)));
        workspaceObservers_.push_back(
            workspaceNotifications_->observeTermination(weakCallback(weak_from_this(), pollOnNotification)));
    }
    // The pasteboard calls from a thread of its own; the poll belongs to the main queue, and one
    // queued poll serves a whole burst of changes.
    pasteboardObservation_ = pasteboard_->observeChanges(
        [monitor = weak_from_this(), mainQueue = mainQueue_, pending = changePollPending_, generation = generation_] {
            if (pending->exchange(true)) return;
            mainQueue->post(weakCallback(monitor, [pending, generation](ClipboardMonitor& self) {
                pending->store(false);
                if (generation == self.generation_) self.poll();
            }));
        });
    refreshPolicy();
    timer_ = mainQueue_->scheduleRepeating(
        interval_, weakCallback(weak_from_this(), [](ClipboardMonitor& monitor) { monitor.poll(); }));
}

void ClipboardMonitor::stop() {
    refreshPolicy();
    endObservation();
    // The change being captured is not lost with its capture: the next start sees it again, and a
    // change that was paused stays uncaptured.
    if (captureInFlight_ && changeCountBeforeCapture_) {
        if (captureBlocked_) blockedClipboardVersion_ = changeCount_;
        changeCount_ = *changeCountBeforeCapture_;
    }
    changeCountBeforeCapture_.reset();
    ++generation_;
    captureInFlight_ = false;
    captureActivity_.reset();
    captureBlocked_ = false;
    needsOwnershipObservation_ = true;
    reader_->cancel();
}

void ClipboardMonitor::endObservation() {
    workspaceObservers_.clear();
    pasteboardObservation_.reset();
    changePollPending_->store(false);
    timer_.reset();
}

void ClipboardMonitor::pollSoon() {
    mainQueue_->post(weakCallback(weak_from_this(), [generation = generation_](ClipboardMonitor& self) {
        if (generation == self.generation_) self.poll();
    }));
}

void ClipboardMonitor::setIgnoredApplications(std::vector<IgnoredApplication> rules) {
    ignoredApplications_ = std::move(rules);
    refreshPolicy();
}

void ClipboardMonitor::refreshPolicy() {
    currentActivity_ = activity_ ? activity_() : ApplicationActivity{};
    auto reason = ClipboardCapturePolicy::pauseReason(ignoredApplications_, currentActivity_);
    const bool wasPaused = pauseReason_.value().has_value();

    // A change not yet handled while a pause is (or was, until now) in force was made during the
    // pause; it stays uncaptured even once the pause is over.
    if (wasPaused || reason) {
        const std::int64_t count = pasteboard_->changeCount();
        if (count != changeCount_) blockedClipboardVersion_ = count;
    }
    // The capture in flight began in an activity that the rules, as they stand now, would pause.
    if (captureInFlight_ && (reason || (captureActivity_ && ClipboardCapturePolicy::pauseReason(ignoredApplications_,
                                                                                                *captureActivity_)))) {
        captureBlocked_ = true;
    }
    if (reason != pauseReason_.value()) pauseReason_.set(std::move(reason));
}

void ClipboardMonitor::observeOwnWrites() {
    // A write begins on the main thread, where this process writes, and may end on the pasteboard's
    // own thread; the monitor takes both on the main queue's turn, in order.
    ownWrites_ = pasteboard_->observeWrites({
        .began = weakCallback(weak_from_this(),
                              [](ClipboardMonitor& self, const std::vector<NewPasteboardItem>& items) {
                                  std::optional<std::string> origin;
                                  if (!items.empty()) {
                                      if (auto data = items.front().dataForType(ClipboardItem::originPasteboardType))
                                          origin = stringOf(*data);
                                  }
                                  self.ownWriteBegan(std::move(origin));
                              }),
        .ended =
            [monitor = weak_from_this(), mainQueue = mainQueue_](std::optional<std::int64_t> changeCount) {
                mainQueue->post(
                    weakCallback(monitor, [changeCount](ClipboardMonitor& self) { self.ownWriteEnded(changeCount); }));
            },
    });
}

void ClipboardMonitor::ownWriteBegan(std::optional<std::string> origin) {
    ownWritesUnderWay_.push_back(std::move(origin));
}

void ClipboardMonitor::ownWriteEnded(std::optional<std::int64_t> changeCount) {
    if (ownWritesUnderWay_.empty()) return;
    std::optional<std::string> origin = std::move(ownWritesUnderWay_.front());
    ownWritesUnderWay_.pop_front();
    if (changeCount && origin) ownWrite_ = OwnWrite{*changeCount, *std::move(origin)};
    if (ownWritesUnderWay_.empty() && std::exchange(pollAfterOwnWrites_, false) && timer_) pollSoon();
}

void ClipboardMonitor::poll() {
    refreshPolicy();
    if (captureInFlight_) return;
    // The change an own write makes is seen only once the write says which one it is.
    if (!ownWritesUnderWay_.empty()) {
        pollAfterOwnWrites_ = true;
        return;
    }

    const std::int64_t count = pasteboard_->changeCount();
    if (count == changeCount_ && !needsOwnershipObservation_) return;

    if (ownWrite_ && ownWrite_->changeCount == count) {
        // This process's own write: its origin is known, and its contents are never kept.
        const bool changed = count != changeCount_;
        changeCount_ = count;
        needsOwnershipObservation_ = false;
        const std::uint64_t generation = generation_;
        if (onClipboardChange_) onClipboardChange_(ownWrite_->origin, count);
        if (generation == generation_ && changed && onNewContent_) onNewContent_(std::nullopt);
        return;
    }

    const bool changed = count != changeCount_;
    changeCountBeforeCapture_ = changed ? std::optional(changeCount_) : std::nullopt;
    changeCount_ = count;
    needsOwnershipObservation_ = false;
    captureInFlight_ = true;
    captureActivity_ = currentActivity_;
    captureBlocked_ = pauseReason_.value().has_value() || blockedClipboardVersion_ == count;

    auto request = ClipboardReadRequest::make(pasteboard_->name(), count, includeSensitiveContent_, maxPayloadBytes_,
                                              !changed || captureBlocked_);
    const PollTicket ticket{generation_, count, changed};
    // The reader answers on a thread of its own; the answer is handled on the main queue, and only
    // while this monitor exists.
    reader_->read(std::move(request), [monitor = weak_from_this(), mainQueue = mainQueue_,
                                       ticket](Result<ClipboardReadResult> result) {
        mainQueue->post(weakCallback(monitor, [ticket, result = std::move(result)](ClipboardMonitor& self) mutable {
            self.complete(ticket, std::move(result));
        }));
    });
}

void ClipboardMonitor::complete(const PollTicket& ticket, Result<ClipboardReadResult> result) {
    if (ticket.generation != generation_) return;

    refreshPolicy();
    const bool blocked = captureBlocked_;
    captureInFlight_ = false;
    captureActivity_.reset();
    changeCountBeforeCapture_.reset();

    // The clipboard changed again while the capture ran: the newer change is polled at once rather
    // than when the timer next fires.
    if (pasteboard_->changeCount() != ticket.changeCount) {
        pollSoon();
        return;
    }

    if (!result) {
        if (!blocked && onCaptureFailure_) onCaptureFailure_(result.error().description());
        return;
    }
    if (result->changeCount != ticket.changeCount) return;

    // A handler may stop or restart the monitor; what follows then belongs to a superseded poll.
    const auto superseded = [this, generation = ticket.generation] { return generation != generation_; };

    if (onClipboardChange_) onClipboardChange_(result->origin, ticket.changeCount);
    if (superseded()) return;

    if (blocked) {
        if (ticket.changed && onNewContent_) onNewContent_(std::nullopt);
        return;
    }
    if (result->rejection && onCaptureFailure_) {
        onCaptureFailure_(*result->rejection);
        if (superseded()) return;
    }
    if (!includeSensitiveContent_ && result->item && result->item->isSensitive()) return;
    if (ticket.changed && onNewContent_) onNewContent_(result->item);
}

}  // namespace corvale
