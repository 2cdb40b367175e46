#pragma once

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/storage/HistoryPayloadStore.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvale {

/// Prepares a record whose files were cached for the clipboard. The clipboard must never point into
/// the record's own payload folder, which retention may delete while the clipboard still refers to
/// it; so the cached files that the item names are copied (BoundedFileCopy, budget: the record's byte
/// count, 30 seconds) into the export folder named by the clipboard token, laid out as in the record's
/// folder: "<payload root>/<token>/files/<item index>/<name>", and the item's file URLs are rewritten
/// to the copies. File URLs outside the record's folder stay as they are.
///
/// Guarantees: on failure no export folder is left behind (it is deleted with OwnedCacheDeletion);
/// nothing but the export folder is ever written. The payload store leases the folder to the token
/// before the item is handed out (HistoryPayloadStore::reserveExport), which is its only caller.
///
/// A plain value; used on the history worker queue.
struct HistoryFileExporter {
    /// The payload root, "<base>/Storage/Payloads".
    std::filesystem::path payloads;

    /// The item to publish and the bytes placed in the export folder: `item` unchanged and 0 when none
    /// of its file URLs lies in the record's folder. Fails with the storage error "insufficientSpace"
    /// (table "HistoryFileExporterIntl") when `availableBytes` is below the record's byte count, and
    /// with the copy's errors.
    [[nodiscard]] Result<HistoryPayloadStore::PreparedExport> prepare(const ClipboardItem& item,
                                                                      const HistoryRecord& record,
                                                                      const std::string& token,
                                                                      std::int64_t availableBytes) const;
};

}  // namespace corvale
