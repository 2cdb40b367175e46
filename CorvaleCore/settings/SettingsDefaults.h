/*
 * Gives SettingsStore.cpp the fallbacks its loaders use. Plain values are compile-time constants,
 * while the rule list and the hot keys come from functions.
 */
#pragma once

#include "CorvaleCore/capture/IgnoredApplication.h"
#include "CorvaleCore/model/DataUnits.h"
#include "CorvaleCore/settings/MenubarIcon.h"
#include "CorvaleCore/shortcuts/ShortcutDefaults.h"
#include "CorvaleCore/storage/HistoryLimits.h"

#include <cstdint>
#include <vector>

/// The default of every setting, for a preferences file that holds no usable value.
namespace corvale::SettingsDefaults {

[[nodiscard]] inline std::vector<IgnoredApplication> ignoredApplications() { return {}; }
inline constexpr IgnoredApplication::Condition ignoredApplicationCondition = IgnoredApplication::Condition::foreground;
inline constexpr bool historyAgeLimitEnabled = false;
// The loader clamps its fallback too, so a default outside HistoryLimits would load as the nearest
// bound; 7 lies within 1…3650.
inline constexpr std::int64_t maxHistoryAgeDays = 7;
inline constexpr std::int64_t maxHistoryItems = 100;
inline constexpr std::int64_t maxHistoryStorageMB = 100;
// Derived from the megabyte default, so changing that one changes both.
inline constexpr std::int64_t maxHistoryStorageBytes = maxHistoryStorageMB * DataUnits::bytesPerMegabyte;
inline constexpr bool automaticallyCheckForUpdates = false;
inline constexpr bool launchAtLogin = false;
// Refers to the object ShortcutDefaults hands out; loadHotKey copies it when it falls back.
[[nodiscard]] inline const HotKey& menuHotKey() { return ShortcutDefaults::menuHotKey(); }
[[nodiscard]] inline const HotKey& pasteHotKey() { return ShortcutDefaults::pasteHotKey(); }
inline constexpr bool immediatelyPasteFromGlobalMenu = false;
inline constexpr MenubarIcon menubarIcon = MenubarIcon::clipboard;
inline constexpr bool preferencesWindowOpen = false;
inline constexpr bool persistSensitiveContent = false;
inline constexpr bool cacheSourceFiles = false;
inline constexpr bool useStandardHistoryMenus = false;
inline constexpr bool showContentTypes = false;

}  // namespace corvale::SettingsDefaults
