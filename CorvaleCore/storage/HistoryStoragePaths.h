#pragma once

#include "CorvaleCore/runtime/Result.h"

#include <filesystem>
#include <string_view>

namespace corvale {

/// Where the history keeps everything on disk, all under one base folder (the application-support
/// folder), beside the application's own instance lock:
///
///     base/.instance-owner.lock           the running application's single-instance lock (0600)
///     base/.history-owner.lock            the single-owner lock (mode 0600)
///     base/.skipped-copy-warning.json     the last skipped-copy warning
///     base/Storage/                       (0700)
///     base/Storage/history.sqlite         the database
///     base/Storage/clipboard-leases.json  payload folders the clipboard may still refer to; a save
///                                         that a crash interrupted may leave a temporary
///                                         ".clipboard-leases.json.<6 letters or digits>" beside it,
///                                         removed when the leases are next loaded
///     base/Storage/Payloads/              the payload root (0700), one folder per record named by a UUID
///     base/Unreadable-history-<UUID>/     a former Storage folder moved aside by recovery
///
/// A plain value; safe to use from any thread.
struct HistoryStoragePaths {
    std::filesystem::path base;

    /// `$XDG_DATA_HOME/Corvale`, with `$XDG_DATA_HOME` taken as `~/.local/share` when it is unset,
    /// empty or not an absolute path.
    [[nodiscard]] static std::filesystem::path defaultBase();

    [[nodiscard]] std::filesystem::path instanceOwnerLock() const { return base / ".instance-owner.lock"; }
    [[nodiscard]] std::filesystem::path ownerLock() const { return base / ".history-owner.lock"; }
    [[nodiscard]] std::filesystem::path skippedCopyWarning() const { return base / ".skipped-copy-warning.json"; }
    [[nodiscard]] std::filesystem::path storage() const { return base / "Storage"; }
    [[nodiscard]] std::filesystem::path database() const { return storage() / "history.sqlite"; }
    [[nodiscard]] std::filesystem::path leases() const { return storage() / "clipboard-leases.json"; }
    [[nodiscard]] std::filesystem::path payloadRoot() const { return storage() / "Payloads"; }

    /// The file `name` inside the payload folder `folder`. Every read of a payload file by name goes
    /// through here, because both parts come from stored data: refused with the storage error
    /// "invalidPayloadPath" when `folder` is not a UUID, `name` is absolute, or a piece of `name`
    /// (split on "/", empty pieces dropped) is "..".
    [[nodiscard]] Result<std::filesystem::path> payload(std::string_view folder, std::string_view name) const;

    bool operator==(const HistoryStoragePaths&) const = default;
};

}  // namespace corvale
