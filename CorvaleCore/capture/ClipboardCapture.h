#pragma once

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/Pasteboard.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvale {

/// The current contents of `pasteboard` as a snapshot, or nothing. Nothing when the pasteboard is
/// empty or unreadable, when it holds the application's own write (the origin marker), when it is
/// marked sensitive (before or after the read) and `includeSensitiveContent` is false, when an item
/// yields no representation besides sensitive markers, and when the change count moved during the
/// read. Of a file item only the representations that describe the file are read
/// (`ClipboardItem::describesFile`). The kept representations together stay within `maxPayloadBytes`
/// (a negative budget counts as 0): the first one that would cross it ends the capture with nothing
/// after `onRejected` was called, once, with the user-facing reason
/// (`ClipboardMonitorIntl::storageLimitExceeded`). `onRejected` is called for nothing else.
///
/// Stateless; runs on the calling thread and blocks while the clipboard's owner delivers data, which
/// is why only the short-lived capture helper calls it. The clipboard monitor reaches it through
/// that helper.
[[nodiscard]] std::optional<ClipboardItem> captureClipboard(
    Pasteboard& pasteboard, bool includeSensitiveContent, std::int64_t maxPayloadBytes,
    const std::function<void(const std::string& message)>& onRejected);

}  // namespace corvale
