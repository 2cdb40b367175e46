#pragma once

#include <cstdint>

/// Constants of the history storage engine.
namespace corvale::HistoryStorageDefaults {

/// Seconds the background store waits for captures still being staged when it drains.
inline constexpr double drainTimeout = 5.0;
/// Bytes charged once per record on top of its payload.
inline constexpr std::int64_t recordOverheadBytes = 128;
/// Bytes charged per stored representation on top of its data.
inline constexpr std::int64_t representationOverheadBytes = 88;
/// Largest byte string kept inside the database; anything longer goes to a payload file.
inline constexpr std::int64_t inlineByteLimit = 256;
/// Longest stored entry preview in UTF-8 bytes before it is cut and ended with "…".
inline constexpr std::int64_t previewByteLimit = 192;
/// Longest item preview in characters.
inline constexpr std::int64_t previewCharacterLimit = 80;
/// How long SQLite retries a busy database before a statement fails.
inline constexpr std::int32_t databaseBusyTimeoutMilliseconds = 2000;

}  // namespace corvale::HistoryStorageDefaults
