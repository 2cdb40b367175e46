// The capture helper: reads the clipboard for the one request on its command line, writes the
// result to standard output and exits. It dies with its parent and never outlives its deadline.
#include "CorvaleCapture/CaptureHelper.h"
#include "CorvaleCapture/HelperWatchdog.h"
#include "CorvaleCore/capture/CaptureDefaults.h"

#include <unistd.h>

#include <chrono>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    using namespace std::chrono;
    const pid_t parent = ::getppid();
    const auto deadline = steady_clock::now() +
                          duration_cast<steady_clock::duration>(duration<double>(corvale::CaptureDefaults::timeout));
    corvale::startHelperWatchdog(parent, deadline, milliseconds(corvale::CaptureDefaults::helperWatchdogMilliseconds));

    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return corvale::runCaptureHelper(arguments, STDOUT_FILENO);
}
