// The capture helper: reads the clipboard for the one request on its command line, writes the
// result to standard output and exits. It dies with its parent and never outlives its deadline.
#include "CorvaleCapture/CaptureHelper.h"
#include "CorvaleCapture/HelperWatchdog.h"
#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/runtime/Localization.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

/// The helper carries its own copy of the core's code, so the catalogues are found relative to the
/// helper's installed place rather than to the core library.
void useInstalledCatalogues() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) corvale::setCatalogFolder(executable.parent_path() / CORVALE_LOCALE_DIR_FROM_HELPER);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono;
    const pid_t parent = ::getppid();
    const auto deadline = steady_clock::now() +
                          duration_cast<steady_clock::duration>(duration<double>(corvale::CaptureDefaults::timeout));
    const corvale::HelperWatchdog watchdog(parent, deadline,
                                           milliseconds(corvale::CaptureDefaults::helperWatchdogMilliseconds));
    useInstalledCatalogues();

    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return corvale::runCaptureHelper(arguments, STDOUT_FILENO);
}
