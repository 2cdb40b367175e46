#pragma once

#include "CorvaleCore/capture/ApplicationActivity.h"
#include "CorvaleCore/capture/CapturePauseReason.h"
#include "CorvaleCore/capture/ClipboardReading.h"
#include "CorvaleCore/capture/IgnoredApplication.h"
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Subscription.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// Watches one pasteboard by polling its change count, decides for every change whether it may be
/// captured, has the reader capture it, and reports the outcome through three callbacks. A pasteboard
/// that reports its changes (the X11 selections do) is polled at once on each change, so a copy is
/// captured in the time the capture takes; the timer stays as the fallback. A change that comes while
/// a capture runs is polled right after that capture completes. Capture
/// pauses while an ignored application is in front or running; a change made during a pause is never
/// captured, even when the pause has ended before the change is seen. The application's own writes
/// are recognised by their origin token and never delivered as new content. The monitor learns of
/// the writes this process makes through the pasteboard object it watches (the paste side shares
/// it): polls wait while one is under way, and the change count it made is taken with the origin
/// token it wrote, without reading the clipboard; the origin is read only for counts the monitor
/// was not told of.
///
/// Belongs to the main thread: every call, the timer, the workspace notifications and the callbacks
/// run there. Only the reader works elsewhere; its answers are brought back to the main queue, and an
/// answer that arrives after `stop()`, a restart or the monitor's end is dropped.
class ClipboardMonitor final : public std::enable_shared_from_this<ClipboardMonitor> {
public:
    /// Samples which applications are in front and running.
    using ActivitySource = std::function<ApplicationActivity()>;
    /// The origin token of the contents behind `changeCount`, or nothing when they carry none.
    using ClipboardChangeHandler =
        std::function<void(const std::optional<std::string>& origin, std::int64_t changeCount)>;
    /// A failed or refused capture, as a user-facing message.
    using CaptureFailureHandler = std::function<void(const std::string& message)>;
    /// New clipboard contents; nothing when the clipboard changed but holds nothing to keep.
    using NewContentHandler = std::function<void(const std::optional<ClipboardItem>& item)>;

    /// The byte budget asked for per snapshot until the application sets one.
    static constexpr std::int64_t defaultMaxPayloadBytes = 100'000'000;

    /// The application's monitor of the pasteboard called `pasteboardName` ("CLIPBOARD"), polling
    /// every `interval`: captures run in the capture helper under the default limits, and `workspace`
    /// (the desktop's own, `openWorkspace`, when not given) supplies the activity and the application
    /// notifications; the monitor keeps it alive. Fails when the pasteboard or the workspace cannot be
    /// opened.
    [[nodiscard]] static Result<std::shared_ptr<ClipboardMonitor>> make(std::shared_ptr<MainQueue> mainQueue,
                                                                        Duration interval,
                                                                        std::string_view pasteboardName,
                                                                        std::shared_ptr<Workspace> workspace = nullptr);

    /// A monitor of the pasteboard called `pasteboardName`, polling every `interval`, with the reader
    /// that captures, the activity source and the source of application notifications supplied by the
    /// caller. Fails when the pasteboard cannot be opened.
    [[nodiscard]] static Result<std::shared_ptr<ClipboardMonitor>> make(
        std::shared_ptr<MainQueue> mainQueue, Duration interval, std::string_view pasteboardName,
        std::shared_ptr<ClipboardReading> reader, ActivitySource activity,
        std::shared_ptr<Workspace> workspaceNotifications);

    ~ClipboardMonitor();
    ClipboardMonitor(const ClipboardMonitor&) = delete;
    ClipboardMonitor& operator=(const ClipboardMonitor&) = delete;

    /// Starts afresh (after a `stop()`): polls every interval, and at once whenever the pasteboard
    /// reports a change and whenever an application comes to the front, starts or quits. The first
    /// poll learns the clipboard's origin even when the clipboard has not changed.
    void start();

    /// Stops polling and observing, cancels the capture in flight and drops its late answer. The
    /// monitor can be started again.
    void stop();

    /// Why capture is paused now; nothing while it is not. Observers are told of every change; the
    /// monitor alone assigns it.
    [[nodiscard]] Observable<std::optional<CapturePauseReason>>& pauseReason() { return pauseReason_; }
    [[nodiscard]] const Observable<std::optional<CapturePauseReason>>& pauseReason() const { return pauseReason_; }
    /// Announced before `pauseReason` changes.
    [[nodiscard]] WillChangeAnnouncer& objectWillChange() { return objectWillChange_; }

    [[nodiscard]] const std::vector<IgnoredApplication>& ignoredApplications() const { return ignoredApplications_; }
    /// Replaces the pause rules and applies them at once.
    void setIgnoredApplications(std::vector<IgnoredApplication> rules);

    /// Whether contents marked as passwords may be captured. Off by default.
    [[nodiscard]] bool includeSensitiveContent() const { return includeSensitiveContent_; }
    void setIncludeSensitiveContent(bool include) { includeSensitiveContent_ = include; }

    /// The byte budget per snapshot; requests carry it clamped into 0 ... `CaptureDefaults::payloadByteLimit`.
    [[nodiscard]] std::int64_t maxPayloadBytes() const { return maxPayloadBytes_; }
    void setMaxPayloadBytes(std::int64_t bytes) { maxPayloadBytes_ = bytes; }

    /// Called for every change whose origin was read, also when its contents are not captured.
    void setOnClipboardChange(ClipboardChangeHandler handler) { onClipboardChange_ = std::move(handler); }
    /// Called when a capture failed or was refused, unless capture was paused for it.
    void setOnCaptureFailure(CaptureFailureHandler handler) { onCaptureFailure_ = std::move(handler); }
    /// Called once per captured change.
    void setOnNewContent(NewContentHandler handler) { onNewContent_ = std::move(handler); }
    [[nodiscard]] const NewContentHandler& onNewContent() const { return onNewContent_; }

    [[nodiscard]] const std::shared_ptr<Pasteboard>& pasteboard() const { return pasteboard_; }
    [[nodiscard]] Duration interval() const { return interval_; }

private:
    /// A monitor of `pasteboard`. Records its change count and samples the activity once; polls
    /// nothing until `start()`.
    ClipboardMonitor(std::shared_ptr<MainQueue> mainQueue, Duration interval, std::shared_ptr<Pasteboard> pasteboard,
                     std::shared_ptr<ClipboardReading> reader, ActivitySource activity,
                     std::shared_ptr<Workspace> workspaceNotifications);

    /// What one poll asked the reader for.
    struct PollTicket {
        std::uint64_t generation;
        std::int64_t changeCount;
        bool changed;
    };

    void refreshPolicy();
    void poll();
    /// Polls on the main queue as soon as it gets there, unless the monitor stopped or restarted
    /// meanwhile.
    void pollSoon();
    void complete(const PollTicket& ticket, Result<ClipboardReadResult> result);
    void endObservation();
    /// Follows the writes this process makes through the pasteboard.
    void observeOwnWrites();
    void ownWriteBegan(std::optional<std::string> origin);
    void ownWriteEnded(std::optional<std::int64_t> changeCount);

    /// A change this process made itself: its change count and the origin token it wrote.
    struct OwnWrite {
        std::int64_t changeCount = 0;
        std::string origin;
    };

    const std::shared_ptr<MainQueue> mainQueue_;
    const Duration interval_;
    const std::shared_ptr<Pasteboard> pasteboard_;
    const std::shared_ptr<ClipboardReading> reader_;
    const ActivitySource activity_;
    const std::shared_ptr<Workspace> workspaceNotifications_;

    WillChangeAnnouncer objectWillChange_;
    Observable<std::optional<CapturePauseReason>> pauseReason_{std::nullopt, &objectWillChange_};
    std::vector<IgnoredApplication> ignoredApplications_;
    ClipboardChangeHandler onClipboardChange_;
    CaptureFailureHandler onCaptureFailure_;
    NewContentHandler onNewContent_;
    bool includeSensitiveContent_ = false;
    std::int64_t maxPayloadBytes_ = defaultMaxPayloadBytes;

    std::int64_t changeCount_;
    /// The handled change count before the capture in flight, when that capture is of a new change.
    std::optional<std::int64_t> changeCountBeforeCapture_;
    Subscription timer_;
    Subscription pasteboardObservation_;
    /// Set from the pasteboard's thread while a poll for its change waits on the main queue, so that
    /// a burst of changes queues one poll.
    std::shared_ptr<std::atomic<bool>> changePollPending_ = std::make_shared<std::atomic<bool>>(false);
    std::vector<Subscription> workspaceObservers_;
    ApplicationActivity currentActivity_;
    std::optional<ApplicationActivity> captureActivity_;
    bool captureBlocked_ = false;
    /// A change count that arrived during a pause and must never be captured.
    std::optional<std::int64_t> blockedClipboardVersion_;
    bool needsOwnershipObservation_ = true;
    std::uint64_t generation_ = 0;
    bool captureInFlight_ = false;
    Subscription ownWrites_;
    /// The origin tokens of this process's writes under way, oldest first.
    std::deque<std::optional<std::string>> ownWritesUnderWay_;
    /// A poll that waited for this process's writes, to make once they ended.
    bool pollAfterOwnWrites_ = false;
    /// The latest change this process made itself.
    std::optional<OwnWrite> ownWrite_;
};

}  // namespace corvale
