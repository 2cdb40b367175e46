#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <sys/types.h>

#include <filesystem>

namespace corvale {

/// Replaces the file at `path` with `contents` so that a reader, or the file system after a crash,
/// sees either the old file or the complete new one, never a part: the bytes go to a temporary file
/// in the same folder, which is given `mode`, flushed to disk and renamed over `path`; the folder is
/// then flushed so that the rename itself survives a crash. A symbolic link at `path` is replaced,
/// not followed. On failure `path` is unchanged and no temporary file is left behind.
[[nodiscard]] Result<void> writeFileAtomically(const std::filesystem::path& path, ByteView contents, mode_t mode);

}  // namespace corvale
