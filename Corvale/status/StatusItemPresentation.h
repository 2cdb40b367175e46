#pragma once

#include "Corvale/status/StatusIconComposition.h"
#include "CorvaleCore/services/ApplicationHealth.h"

#include <string>

namespace corvale {

/// What the tray icon shows for `health`: the problem badge (a red "!" for attention, an orange bar
/// for a missing paste permission, none when everything works), the pause badge while capture is
/// paused, and the update badge when `updateAvailable`.
[[nodiscard]] StatusBadges statusBadges(const ApplicationHealth& health, bool updateAvailable);

/// The tray icon's tool tip: the health's description, followed by " — " and the new-version text
/// when `updateAvailable`.
[[nodiscard]] std::string statusLabel(const ApplicationHealth& health, bool updateAvailable);

}  // namespace corvale
