#pragma once

#include "CorvaleCore/runtime/Logger.h"

namespace corvale::AppLogger {

/// The logger of the application's own life, the history and the restore controller
/// (category "core").
[[nodiscard]] const Logger& core();

/// The logger of the paste side (category "paste").
[[nodiscard]] const Logger& paste();

}  // namespace corvale::AppLogger
