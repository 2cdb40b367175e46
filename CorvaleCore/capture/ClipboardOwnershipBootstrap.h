#pragma once

#include "CorvaleCore/capture/ClipboardReading.h"
#include "CorvaleCore/runtime/MainQueue.h"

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

}  // namespace ClipboardOwnershipBootstrap

}  // namespace corvale
