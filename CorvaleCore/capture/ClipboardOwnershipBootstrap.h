#pragma once

#include "CorvaleCore/capture/ClipboardReading.h"
#include "CorvaleCore/runtime/MainQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// What the start-up read learned about the clipboard's current contents.
struct ClipboardOwnershipObservation {
    /// The origin token of the contents; nothing when they carry none or the read failed.
    std::optional<std::string> origin;
    /// True when the contents were read as they stand: an absent `origin` then means the contents
    /// are not the application's own write. False when the read failed, timed out or raced a change.
    bool succeeded = false;

    bool operator==(const ClipboardOwnershipObservation&) const = default;
};

/// The one-time read, at start-up, of whose contents the clipboard holds.
namespace ClipboardOwnershipBootstrap {

/// Receives the observation of an asynchronous read.
using Completion = std::function<void(ClipboardOwnershipObservation)>;

/// Reads the origin of the contents of the pasteboard called `pasteboardName` through a fresh capture
/// helper runner, waiting at most `CaptureDefaults::ownershipObservationTimeout`.
///
/// Blocks the calling thread while the helper works. The runner completes on its own queue, so any
/// thread may call this, the main thread included, except a task of that runner's queue.
[[nodiscard]] ClipboardOwnershipObservation read(std::string_view pasteboardName);

/// The same with the reader and the longest wait given by the caller. Any thread may call it except
/// one that `reader` needs in order to complete.
[[nodiscard]] ClipboardOwnershipObservation read(std::string_view pasteboardName,
                                                 const std::shared_ptr<ClipboardReading>& reader, Duration timeout);

/// The same read without blocking anyone, for the main thread: `completion` is called exactly once,
/// on `mainQueue`, with what a blocking read would have returned, at the latest once
/// `CaptureDefaults::ownershipObservationTimeout` has passed (the reader is then cancelled).
void read(std::string_view pasteboardName, const std::shared_ptr<MainQueue>& mainQueue, Completion completion);

/// The asynchronous read with the reader and the longest wait given by the caller.
void read(std::string_view pasteboardName, const std::shared_ptr<ClipboardReading>& reader, Duration timeout,
          const std::shared_ptr<MainQueue>& mainQueue, Completion completion);

}  // namespace ClipboardOwnershipBootstrap

}  // namespace corvale
