#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvale::testing {

/// Reads a history database from outside the process that keeps it, through a read-only
/// connection of its own that waits while the owner writes.
[[nodiscard]] std::optional<std::vector<std::string>> storedPreviews(const std::filesystem::path& database);

/// Whether an entry with the preview `text` is stored; false while the database cannot be read.
[[nodiscard]] bool storesPreview(const std::filesystem::path& database, const std::string& text);

/// The sequence number of the newest stored entry, which grows with every entry committed, even when
/// the commit also drops the oldest; 0 for an empty history, nothing while the database cannot be read.
[[nodiscard]] std::optional<std::int64_t> newestSequence(const std::filesystem::path& database);

/// SQLite's integrity check of the database: {"ok"} for a sound one; nothing when it cannot be read.
[[nodiscard]] std::optional<std::vector<std::string>> integrityCheck(const std::filesystem::path& database);

/// Whether `process` holds an flock on `file`, as the kernel lists it (/proc/locks): how a test sees
/// that an application owns its history without touching the lock itself.
[[nodiscard]] bool holdsFileLock(pid_t process, const std::filesystem::path& file);

}  // namespace corvale::testing
