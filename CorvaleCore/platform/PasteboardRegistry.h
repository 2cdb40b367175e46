#pragma once

#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace corvale {

/// The prefix of in-process memory pasteboard names ("memory:tests").
inline constexpr std::string_view memoryPasteboardPrefix = "memory:";

/// The pasteboard called `name`. Within one process the same name always gives the same object, so
/// that every part of the application shares one change count. Names:
/// - "CLIPBOARD" and "PRIMARY": the selections of the session's display, Wayland's where its
///   compositor offers data-control, else X11's (`clipboardBackend`);
/// - "file:" followed by an absolute folder: a `FilePasteboard` shared with other processes;
/// - "memory:" followed by any text: a `MemoryPasteboard` of this process.
/// Fails for any other name, for a folder that cannot be opened, and for the selections when the
/// display is not reachable. Thread-safe.
[[nodiscard]] Result<std::shared_ptr<Pasteboard>> openPasteboard(std::string_view name);

/// `openPasteboard(name)` for a process that continues another's count, as the capture helper
/// continues the application's: an X11 selection opened by this call counts its changes from
/// `startingChangeCount` (a pasteboard already open keeps its count). Pasteboards whose count lives
/// outside the process ignore it.
[[nodiscard]] Result<std::shared_ptr<Pasteboard>> openPasteboard(std::string_view name,
                                                                 std::int64_t startingChangeCount);

/// True when `name` has one of the forms that `openPasteboard` accepts (whether or not it opens).
[[nodiscard]] bool isPasteboardName(std::string_view name);

}  // namespace corvale
