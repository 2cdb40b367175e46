#pragma once

#include "CorvaleCore/runtime/Result.h"

#include <filesystem>
#include <string>

/// The one routine that deletes anything inside the payload root. Payload folders hold copies of
/// arbitrary user files, so it deletes without ever following a symbolic link out of the folder: every
/// call works relative to an open directory descriptor, a symbolic link is removed as a link, and the
/// entries it opens are opened with O_NOFOLLOW. Permissions that would block the deletion (a read-only
/// folder copied from the user) are reset first. It stops at the first failure and reports it; what
/// was deleted before stays deleted. Runs on the history worker queue.
namespace corvale::OwnedCacheDeletion {

/// Deletes `path` (a file, link or whole folder) by its name inside its parent folder. Nothing to do
/// when it does not exist.
[[nodiscard]] Result<void> remove(const std::filesystem::path& path);

/// Deletes the entry `name` (one path component) of the open folder `parentDescriptor`, recursively.
[[nodiscard]] Result<void> remove(const std::string& name, int parentDescriptor);

}  // namespace corvale::OwnedCacheDeletion
