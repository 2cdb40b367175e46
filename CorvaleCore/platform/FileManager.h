#pragma once

#include "CorvaleCore/runtime/Result.h"

#include <filesystem>

namespace corvale {

/// The desktop's file manager, as far as the core library asks it to show something. Its calls may
/// wait briefly for a process to start, so they are made off the main thread; an implementation is
/// safe to use from any thread.
class FileManager {
public:
    virtual ~FileManager() = default;

    /// Asks for `folder` to be shown in a file manager window. Returns once the request is made, not
    /// when a window shows. Fails when the request cannot be made at all.
    [[nodiscard]] virtual Result<void> openFolder(const std::filesystem::path& folder) = 0;
};

}  // namespace corvale
