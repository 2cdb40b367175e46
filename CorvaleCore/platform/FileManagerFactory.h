#pragma once

#include "CorvaleCore/platform/FileManager.h"

#include <memory>

namespace corvale {

/// The file manager of the desktop session, reached through `xdg-open`, which hands the folder to
/// whatever the desktop has chosen for folders.
[[nodiscard]] std::shared_ptr<FileManager> desktopFileManager();

}  // namespace corvale
