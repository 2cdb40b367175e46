#pragma once

#include <string>

namespace corvale {

/// The texts of the clipboard monitor (table "ClipboardMonitorIntl"). The capture itself words its
/// refusals with them, in the capture helper, so they live apart from the monitor's code.
namespace ClipboardMonitorIntl {

/// A clipboard snapshot was not kept because it is larger than the history may store.
[[nodiscard]] std::string storageLimitExceeded();

}  // namespace ClipboardMonitorIntl

}  // namespace corvale
