#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// Creates `folder` and every missing folder above it, each new one with `mode`, and flushes the
/// parent of each new one to disk, so that the new names survive a power cut once this returns.
/// Folders that already exist are left as they are; an existing non-folder in the way is an error
/// (ENOTDIR).
[[nodiscard]] Result<void> createDirectories(const std::filesystem::path& folder, mode_t mode);

/// The whole content of the regular file at `path` when it holds exactly `expectedSize` bytes;
/// nothing when it holds another number of bytes or something else stands in its place (a symbolic
/// link, which is not followed, a folder, a pipe). Reads a file of the expected size with one open,
/// one `fstat` and one read, as searches read thousands of small files in a row.
[[nodiscard]] Result<std::optional<Bytes>> readFileOfSize(const std::filesystem::path& path, std::int64_t expectedSize);

/// The whole content of the file at `path`.
[[nodiscard]] Result<Bytes> readFileContents(const std::filesystem::path& path);

/// The whole content of the regular file at `path`, which must hold at most `byteLimit` bytes (EFBIG
/// otherwise). Anything else in its place (a link, a pipe, a device, a folder) is refused with
/// EINVAL without being read, so that a file put there cannot stall or flood its reader.
[[nodiscard]] Result<Bytes> readSmallFile(const std::filesystem::path& path, std::int64_t byteLimit);

/// Whether something (a dangling symbolic link included) exists at `path`.
[[nodiscard]] bool pathExists(const std::filesystem::path& path);

/// The folder holding `path` and the name of `path` in it ("a/b/" gives "a" and "b"); nothing for a
/// path without a last component (the root folder, "." or "..").
[[nodiscard]] std::optional<std::pair<std::filesystem::path, std::string>> parentAndName(
    const std::filesystem::path& path);

/// The target of the symbolic link `name` in the open folder `folder`. Errors name `context`.
[[nodiscard]] Result<std::string> linkTarget(int folder, const std::string& name, std::string_view context);

/// Reads the next piece of the open file `descriptor` into `buffer` (grown as needed): at most 64 KiB,
/// and never more than one byte beyond `remaining`, so that a file longer than its budget shows as
/// such without being read whole. Empty at the end of the file. Errors name `context`.
[[nodiscard]] Result<ByteView> readBoundedChunk(int descriptor, Bytes& buffer, std::int64_t remaining,
                                                std::string_view context);

/// The names in the open folder `folder`, "." and ".." left out, in the order the file system lists
/// them. Listed in full before the caller acts on any, so that deleting or creating entries cannot
/// make the listing skip one. `folder` itself stays open and unmoved. Errors name `context`.
[[nodiscard]] Result<std::vector<std::string>> folderEntryNames(int folder, std::string_view context);

}  // namespace corvale
