#pragma once

#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/Result.h"

#include <filesystem>
#include <memory>

namespace corvale {

/// An exclusive advisory lock (`flock`) on a file, held for the object's whole lifetime, so that only
/// one process at a time owns what the file guards (the history folder, the running instance). The
/// kernel drops the lock when the process ends, so a crashed owner never leaves it behind. The lock
/// file is never written nor deleted. Owned by whoever created it; not tied to a thread.
class ExclusiveFileLock {
public:
    /// Creates the parent folder (mode 0700) when missing, opens or creates the file (mode 0600) and
    /// takes the lock without waiting. A lock held by another process fails with EWOULDBLOCK.
    [[nodiscard]] static Result<std::unique_ptr<ExclusiveFileLock>> acquire(const std::filesystem::path& path);

    /// Unlocks and closes.
    ~ExclusiveFileLock();

    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    /// The open descriptor on which the lock is held.
    [[nodiscard]] int descriptor() const { return descriptor_.get(); }

private:
    explicit ExclusiveFileLock(FileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

    FileDescriptor descriptor_;
};

}  // namespace corvale
