#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace corvale::testing {

/// Points this process and the programs it starts at the compositor listening on `display` in
/// `runtimeFolder`, as a Wayland session's environment does.
inline void enterWaylandSession(const std::filesystem::path& runtimeFolder, const std::string& display) {
    ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", display.c_str(), 1);
}

}  // namespace corvale::testing
