#pragma once

#include <string_view>

namespace corvale::ServicesDefaults {

/// How many times the relaunch script looks whether the old process has exited, and the pause
/// between two looks (shell text for `sleep`): at most 120 × 0.25 s = 30 seconds of waiting.
inline constexpr int relaunchAttempts = 120;
inline constexpr std::string_view relaunchPollSeconds = "0.25";

/// The start of every permit file's name; a new UUID completes it.
inline constexpr std::string_view relaunchPermitPrefix = "Corvale-relaunch-";

/// The suffix of the serial queue of the login-item calls.
inline constexpr std::string_view loginQueueSuffix = ".login";

/// The name of the application's autostart entry, in every autostart folder.
inline constexpr std::string_view autostartEntryName = "org.corvale.Corvale.desktop";

/// The application's name in its autostart entry, where session settings list it.
inline constexpr std::string_view autostartEntryTitle = "Corvale";

}  // namespace corvale::ServicesDefaults
