#pragma once

#include "CorvaleCore/platform/FileManager.h"

#include <filesystem>
#include <string>

namespace corvale {

/// Opens folders with the desktop's opener program (`xdg-open`, looked up on $PATH at each call, so
/// that installing it later needs no restart). The opener runs detached: it may keep running as the
/// file manager itself, and it is never left for this process to reap. Stateless apart from the
/// opener's name, so it may be used from any thread.
class XdgFileManager final : public FileManager {
public:
    /// An opener program other than `xdg-open`: a name to look up on $PATH, or a path.
    explicit XdgFileManager(std::string opener = "xdg-open") : opener_(std::move(opener)) {}

    /// Starts the opener with `folder`, an absolute path, as its one argument. Fails for a relative
    /// path and when the opener is not installed or cannot start; what the opener then does is its
    /// own affair.
    [[nodiscard]] Result<void> openFolder(const std::filesystem::path& folder) override;

private:
    std::string opener_;
};

}  // namespace corvale
