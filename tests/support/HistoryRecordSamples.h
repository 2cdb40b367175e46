#pragma once

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/model/HistoryRecord.h"

#include <string>
#include <vector>

namespace corvale::testing {

/// A pending record of `contents` as the stager would build it: a new id and folder, the summary
/// derived from the item, and the details document `details` (by default the encoded file URLs and
/// types of the item).
HistoryRecord pendingRecord(std::vector<ClipboardItem::Content> contents, std::optional<Bytes> details = {});

/// One pasteboard item with one representation.
ClipboardItem::Content singleRepresentation(std::string type, Bytes data);

/// `record` as the repository loads it back.
HistoryRecord storedForm(HistoryRecord record);

}  // namespace corvale::testing
