#pragma once

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/Error.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace corvale {

namespace ErrorDomain {
/// Captures refused by the history's policy (cancelled, too large, unsaved history); the message is
/// meant for the user.
inline constexpr std::string_view historyCaptureRejection = "Corvale.HistoryCaptureStager.Rejection";
}  // namespace ErrorDomain

/// Turns one captured item into a history record ready to be committed: it checks the byte budget,
/// optionally copies the files the item refers to into the record's payload folder, and computes the
/// fingerprint (which recognises a repeated copy of the same content), the short preview, the details
/// document and the accounted size. It never touches the database nor writes the item's own bytes:
/// the record leaves with the item in `pending`, and the repository writes it at the commit. The only
/// files it writes are the cached copies, under "<payloads>/<folder>/files/<item index>/<name>"; when
/// it fails after copying some, they stay for the caller to discard with the folder.
///
/// A plain value without state; `prepare` runs on whatever thread the caller chooses (the staging
/// queue in normal operation). `isCancelled` may be flipped from another thread at any time.
class HistoryCaptureStager {
public:
    /// `payloads` is the payload root.
    explicit HistoryCaptureStager(std::filesystem::path payloads) : payloads_(std::move(payloads)) {}

    /// A refusal by policy, with its localised `message`.
    [[nodiscard]] static Error rejection(std::string message);
    /// Whether `error` is a refusal by policy rather than a storage failure.
    [[nodiscard]] static bool isRejection(const Error& error);

    /// The record of `item` in the payload folder `folder`. Refused ("cancelled") when `isCancelled`
    /// answers true at the start, and when the item's data ("storageLimitExceeded") or its accounted
    /// size ("budgetExceeded") exceeds `maxStorageBytes`. With `cacheFiles`, the item's files are
    /// copied, bounded by the rest of the budget and 30 seconds; that fails with the storage error
    /// "recoveryRequired" when `storageAvailable` is false and "recursiveSource" when a copy would
    /// contain the payload root or itself. Errors of the copy and of the digests are passed up.
    [[nodiscard]] Result<HistoryRecord> prepare(const ClipboardItem& item, const std::string& folder, bool cacheFiles,
                                                std::int64_t maxStorageBytes, bool storageAvailable,
                                                const std::function<bool()>& isCancelled) const;

    /// The item with only what restoring file references needs: pasteboard items that carry a file URL
    /// keep what describes the file (`ClipboardItem::describesFile`), of the file manager's own types
    /// only those of at most 256 bytes.
    [[nodiscard]] static ClipboardItem fileReferencesOnly(const ClipboardItem& item);
    /// Lower-case hexadecimal SHA-256 over the sensitivity and, per pasteboard item, its non-marker
    /// representations sorted by type: independent of the order in which types were offered.
    [[nodiscard]] static std::string fingerprint(const ClipboardItem& item);
    /// `text` whole when it fits in 192 UTF-8 bytes; otherwise its longest prefix of whole
    /// user-perceived characters that fits together with a final "…".
    [[nodiscard]] static std::string shortPreview(std::string_view text);

private:
    std::filesystem::path payloads_;
};

}  // namespace corvale
