#pragma once

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"
#include "CorvaleCore/storage/PayloadOwnership.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvale {

/// Keeps every payload folder alive while anything needs it and deletes it once nothing does: the
/// committed and projected history, captures being staged, and exports that an item on the system
/// clipboard may refer to. The clipboard part of that bookkeeping survives restarts in the leases file
/// ("Storage/clipboard-leases.json": clipboard token → export folder → bytes). Owned by the clipboard
/// store and used only on the history worker queue.
class HistoryPayloadStore {
public:
    /// What preparing an item for the clipboard produced: the item to publish and the bytes placed in
    /// the export folder named by the clipboard token.
    struct PreparedExport {
        ClipboardItem item;
        std::int64_t exportedBytes = 0;
    };

    /// Prepares `item` of `record` for the clipboard under `token` within `availableBytes`, copying
    /// cached files into the export folder `payloadRoot` / `token`.
    using ExportPreparer = std::function<Result<PreparedExport>(const std::filesystem::path& payloadRoot,
                                                                const ClipboardItem& item, const HistoryRecord& record,
                                                                const std::string& token, std::int64_t availableBytes)>;

    /// `activeClipboardToken` is the token of one of this application's items found on the clipboard
    /// (absent when the clipboard holds none); `clipboardVerified` whether the clipboard was observed.
    /// Exports are prepared by `prepareExport`; when none is given, by HistoryFileExporter.
    HistoryPayloadStore(HistoryStoragePaths paths, std::optional<std::string> activeClipboardToken,
                        bool clipboardVerified, ExportPreparer prepareExport = {});

    [[nodiscard]] const PayloadOwnership& ownership() const { return ownership_; }
    /// For the clipboard store: the folders it stages into, and publications of its own.
    [[nodiscard]] PayloadOwnership& ownership() { return ownership_; }
    [[nodiscard]] const std::optional<std::string>& activeClipboardToken() const { return activeClipboardToken_; }
    [[nodiscard]] bool ownershipKnown() const { return ownershipKnown_; }
    [[nodiscard]] bool clipboardVerified() const { return clipboardVerified_; }

    /// The folders of the records of the last successful commit.
    void setCommitted(const std::vector<HistoryRecord>& records);

    /// Ends the staging of `folder` and deletes the folder unless the committed history uses it.
    /// Deletion errors are ignored: garbage collection retries later.
    void discardStage(const std::string& folder);

    /// The bytes held by leases in folders outside `excluding`, each folder counted once.
    [[nodiscard]] std::int64_t leasedBytes(const std::set<std::string>& excluding) const;

    /// Takes note that the clipboard now holds `token` (absent: not one of this application's items) at
    /// change count `version`, and saves the leases. False, with nothing changed, for an observation
    /// older than one already made.
    [[nodiscard]] Result<bool> observeClipboard(const std::optional<std::string>& token,
                                                std::optional<std::int64_t> version);

    /// Forgets the reservation and the lease of `token` (the clipboard no longer needs its exports)
    /// and saves the leases.
    [[nodiscard]] Result<void> releaseClipboardLease(const std::string& token);

    /// At start-up, after the clipboard was observed: removes the temporary files of leases saves
    /// that a crash interrupted (the caller owns the history, so no save of another process can be
    /// running), validates the leases file and keeps only the lease of the token on the clipboard. Fails with
    /// "unverifiedOwnership" before the observation, "missingOwnership" when the file is missing although the clipboard
    /// holds one of this application's items, and "invalidOwnership" for a token or folder that is not a UUID or a
    /// byte count outside 0 ... `PayloadOwnership::leaseByteLimit` (nothing changes then).
    [[nodiscard]] Result<void> loadClipboardOwnership();

    /// Saves the leases, then deletes every UUID-named entry of the payload root that neither the
    /// committed history, `projected`, a stage nor a lease needs. Other names are never touched. A
    /// folder that cannot be deleted does not stop the others; the first such failure is returned.
    /// Nothing is deleted when the leases cannot be saved durably.
    [[nodiscard]] Result<void> collectGarbage(const std::vector<HistoryRecord>& projected);

    /// Prepares `item` of `record` for the clipboard under a new token: exported files are leased to
    /// the token before the item is handed out, and every pasteboard item carries the origin marker
    /// with the token. When the lease cannot be saved, the export is undone.
    [[nodiscard]] Result<ClipboardItem> reserveExport(const ClipboardItem& item, const HistoryRecord& record,
                                                      std::int64_t availableBytes);

private:
    [[nodiscard]] Result<void> saveClipboardOwnership() const;

    HistoryStoragePaths paths_;
    PayloadOwnership ownership_;
    std::optional<std::string> activeClipboardToken_;
    bool ownershipKnown_ = false;
    bool clipboardVerified_;
    ExportPreparer prepareExport_;
};

}  // namespace corvale
