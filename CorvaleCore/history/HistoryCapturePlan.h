#pragma once

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/CancellationFlag.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace corvale {

/// One capture as the clipboard store hands it to staging: the item, the payload folder reserved for
/// it, the settings that decide its record, and a cancellation flag that the store raises to abandon
/// it. Made once by the clipboard store, staged at most once (on the staging queue or in place) and
/// its result handed back exactly once. A plain value; copies share the cancellation flag, the only
/// state that crosses threads.
struct HistoryCapturePlan {
    ClipboardItem original;
    /// The record's payload folder name: the canonical text of a fresh UUID.
    std::string folder;
    /// The payload root.
    std::filesystem::path payloads;
    bool cacheFiles = false;
    /// The most bytes the record may be charged.
    std::int64_t byteLimit = 0;
    /// Whether the history storage can be written now; file caching needs it.
    bool storageAvailable = true;
    /// The clipboard store's capture-policy version when the plan was made.
    std::int64_t policyVersion = 0;
    std::shared_ptr<CancellationFlag> cancellation = std::make_shared<CancellationFlag>();

    /// The staged record, or why there is none (HistoryCaptureStager::prepare).
    [[nodiscard]] Result<HistoryRecord> stage() const;
};

}  // namespace corvale
