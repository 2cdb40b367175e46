#pragma once

#include <filesystem>

namespace corvale {

/// The capture helper for a process whose executable is `executable` and whose core library was
/// loaded from `coreLibrary`: "../libexec/corvale/CorvaleCapture" beside the executable when that
/// is an executable file (the installed layout), else "CorvaleCapture" in the core library's folder
/// (the build tree, where the helper is built beside the library).
[[nodiscard]] std::filesystem::path captureHelperPath(const std::filesystem::path& executable,
                                                      const std::filesystem::path& coreLibrary);

/// The capture helper of the running process.
[[nodiscard]] std::filesystem::path defaultCaptureHelperPath();

}  // namespace corvale
