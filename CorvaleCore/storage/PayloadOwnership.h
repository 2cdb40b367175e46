#pragma once

#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/storage/HistoryLimits.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvale {

/// Who still needs which payload folder (every folder named by its UUID text): the committed history,
/// the history about to be committed, captures being staged, and items on the system clipboard that may
/// refer to exported files. A plain value, kept by the payload store on the history worker queue.
struct PayloadOwnership {
    /// Clipboard token → (export folder → bytes).
    using Leases = std::map<std::string, std::map<std::string, std::int64_t>>;

    /// The leases file: one JSON object, clipboard token → (export folder → bytes). Fails only for a
    /// token or folder that is not valid UTF-8.
    [[nodiscard]] static Result<std::string> encodeLeases(const Leases& leases);

    /// The leases of a leases file; fails (domain `ErrorDomain::coding`) for a document of any other
    /// shape. The names and byte counts are taken as they are: see `areValid`.
    [[nodiscard]] static Result<Leases> decodeLeases(std::string_view json);

    /// The most bytes one export folder can hold: an export never exceeds the largest storage budget.
    /// A lease that names more was not written by this system.
    static constexpr std::int64_t leaseByteLimit = HistoryLimits::storageMegabytes.upperBound * 1'000'000;

    /// Whether every token and folder is a UUID text and every byte count lies in 0 ... `leaseByteLimit`,
    /// so that a folder name never leads elsewhere and sums of leased bytes cannot overflow.
    [[nodiscard]] static bool areValid(const Leases& leases);

    /// Folders of the records of the last successful commit.
    std::set<std::string> committed;
    /// Folders of the records of the history about to be committed.
    std::set<std::string> projected;
    /// Folders into which a capture is being staged.
    std::set<std::string> staging;
    /// Export folders that an item on the system clipboard may still refer to, by clipboard token.
    Leases leases;
    /// Tokens handed out for a clipboard write that has not been observed on the clipboard yet.
    std::set<std::string> reservations;
    /// The newest clipboard version (change count) observed; older observations are ignored.
    std::optional<std::int64_t> clipboardVersion;

    /// Every folder named by any lease.
    [[nodiscard]] std::set<std::string> pinnedFolders() const;

    /// The bytes held by leases in folders outside `excluding`, each folder counted once.
    [[nodiscard]] std::int64_t leasedBytes(const std::set<std::string>& excluding) const;

    /// Takes note that the clipboard now holds `token` (absent: not one of ours) at `version`. False,
    /// with nothing changed, when `version` is older than one already observed. Otherwise the token is
    /// no longer a pending reservation, and only its own lease and those of pending reservations stay.
    bool observe(const std::optional<std::string>& token, std::optional<std::int64_t> version);

    /// Replaces the clipboard part with a validated leases file: only the lease of `activeToken` (the
    /// token on the clipboard, if any) is kept; no reservations, no version observed yet.
    void load(const Leases& storedLeases, const std::optional<std::string>& activeToken);

    bool operator==(const PayloadOwnership&) const = default;
};

}  // namespace corvale
