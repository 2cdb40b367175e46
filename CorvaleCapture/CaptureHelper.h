#pragma once

#include <span>
#include <string_view>

namespace corvale {

/// Exit statuses of the capture helper.
namespace CaptureHelperStatus {
inline constexpr int success = 0;
/// Wrong argument count, bad Base64 or JSON, an unknown pasteboard, or a result that could not be
/// encoded or written.
inline constexpr int invalidRequest = 2;
/// The clipboard changed before or during the read.
inline constexpr int clipboardChanged = 3;
}  // namespace CaptureHelperStatus

/// Performs the one read the helper's command line asks for and writes the result, a binary
/// property list, to `outputDescriptor`; nothing is written unless the status is `success`.
/// `arguments` excludes the program name. Returns the exit status.
[[nodiscard]] int runCaptureHelper(std::span<const std::string_view> arguments, int outputDescriptor);

}  // namespace corvale
