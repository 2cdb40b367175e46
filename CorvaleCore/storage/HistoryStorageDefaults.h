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
/// Folder levels a copied or verified tree may have: an entry this many levels below the top is
/// refused.
inline constexpr int folderDepthLimit = 256;
/// Bytes a file copy charges per entry on top of its name, its link target or its content.
inline constexpr std::int64_t copyEntryOverheadBytes = 128;
/// Free space a copy leaves on the destination's file system beyond its estimate.
inline constexpr std::int64_t copyFreeSpaceMarginBytes = 1048576;
/// Largest read of a file copy or verification.
inline constexpr std::int64_t copyChunkBytes = 65536;
/// Seconds an export copy or a verification of cached files may take.
inline constexpr double cachedFileTimeout = 30.0;
/// Largest skipped-copy warning file that is read back; anything larger is not one of ours.
inline constexpr std::int64_t warningFileByteLimit = 65536;
/// How long SQLite retries a busy database before a statement fails.
inline constexpr std::int32_t databaseBusyTimeoutMilliseconds = 2000;

}  // namespace corvale::HistoryStorageDefaults
