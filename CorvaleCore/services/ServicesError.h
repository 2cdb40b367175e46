#pragma once

#include "CorvaleCore/runtime/Error.h"

#include <string_view>

namespace corvale::ErrorDomain {

/// Failures of restarting the application: a relauncher that cannot start or has expired.
inline constexpr std::string_view restart = "Corvale.Restart";

/// Failures of registering the application to start at login that the file system does not name
/// itself: a program that cannot be found or cannot be written into an autostart entry.
inline constexpr std::string_view loginItem = "Corvale.LoginItem";

}  // namespace corvale::ErrorDomain
