#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace corvale {

/// Creates `folder` and every missing folder above it, each new one with `mode`, and flushes the
/// parent of each new one to disk, so that the new names survive a power cut once this returns.
/// Folders that already exist are left as they are; an existing non-folder in the way is an error
/// (ENOTDIR).
[[nodiscard]] Result<void> createDirectories(const std::filesystem::path& folder, mode_t mode);

/// The size in bytes of the file at `path`, following no symbolic link at its last component.
[[nodiscard]] Result<std::int64_t> fileSize(const std::filesystem::path& path);

/// The whole content of the file at `path`.
[[nodiscard]] Result<Bytes> readFileContents(const std::filesystem::path& path);

/// Whether something (a dangling symbolic link included) exists at `path`.
[[nodiscard]] bool pathExists(const std::filesystem::path& path);

}  // namespace corvale
