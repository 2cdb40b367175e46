#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace corvale::testing {

/// A value read from a history database that another process keeps, or why it cannot be read now
/// (the database does not exist yet, is locked past the wait, or SQLite's message).
template <typename T>
using StoredValue = tl::expected<T, std::string>;

/// Reads a history database from outside the process that keeps it, through a read-only
/// connection of its own that waits while the owner writes.
[[nodiscard]] StoredValue<std::vector<std::string>> storedPreviews(const std::filesystem::path& database);

/// Whether an entry with the preview `text` is stored; when not, why not (among the reading's own
/// failures).
[[nodiscard]] ::testing::AssertionResult storesPreview(const std::filesystem::path& database, const std::string& text);

/// The sequence number of the newest stored entry, which grows with every entry committed, even when
/// the commit also drops the oldest; 0 for an empty history.
[[nodiscard]] StoredValue<std::int64_t> newestSequence(const std::filesystem::path& database);

/// SQLite's integrity check of the database: {"ok"} for a sound one.
[[nodiscard]] StoredValue<std::vector<std::string>> integrityCheck(const std::filesystem::path& database);

/// Whether `process` holds an flock on `file`, as the kernel lists it (/proc/locks): how a test sees
/// that an application owns its history without touching the lock itself.
[[nodiscard]] bool holdsFileLock(pid_t process, const std::filesystem::path& file);

}  // namespace corvale::testing

namespace tl {

/// How a failed expectation shows a stored value: the value, or why it could not be read.
template <typename T>
void PrintTo(const expected<T, std::string>& value, std::ostream* stream) {
    if (value)
        *stream << ::testing::PrintToString(*value);
    else
        *stream << "(unreadable: " << value.error() << ")";
}

}  // namespace tl
