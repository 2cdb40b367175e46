/*
 * Finds the helper program by trying a path relative to the executable, then falling back to the
 * folder of the loaded core library. The fallback is returned untested, so the path may name a
 * file that does not exist.
 */
#include "CorvaleCore/capture/CaptureHelperLocation.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/ProcessTable.h"

#include <dlfcn.h>
#include <unistd.h>

#include <system_error>

namespace corvale {

namespace {

constexpr const char* helperName = "CorvaleCapture";

std::filesystem::path coreLibraryPath() {
    Dl_info info{};
    // dladdr names the loaded object containing an address, so a function defined here leads to
    // the file this code was loaded from.
    if (dladdr(reinterpret_cast<void*>(&coreLibraryPath), &info) == 0 || info.dli_fname == nullptr) return {};
    std::error_code error;
    auto path = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path() : path;
}

}  // namespace

std::filesystem::path captureHelperPath(const std::filesystem::path& executable,
                                        const std::filesystem::path& coreLibrary) {
    // For /opt/app/bin/Corvale this gives /opt/app/libexec/corvale/CorvaleCapture; the ".." is
    // removed textually, without following links.
    const auto installed = (executable.parent_path() / ".." / "libexec" / "corvale" / helperName).lexically_normal();
    if (isExecutableFile(installed)) return installed;
    return coreLibrary.parent_path() / helperName;
}

std::filesystem::path defaultCaptureHelperPath() { return captureHelperPath(currentExecutable(), coreLibraryPath()); }

}  // namespace corvale
