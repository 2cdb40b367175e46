/*
 * Turns a health value and the update flag into the tray icon's badges and tool tip, with no state
 * of its own.
 */
#include "Corvale/status/StatusItemPresentation.h"

#include "Corvale/status/MenuControllerIntl.h"

namespace corvale {

StatusBadges statusBadges(const ApplicationHealth& health, bool updateAvailable) {
    StatusBadges badges{.problem = std::nullopt, .showsPause = health.isCapturePaused, .showsUpdate = updateAvailable};
    // At most one of the two flags is set, as each compares with a different value:
    // `permissionRequired` gives the bar and no exclamation mark.
    if (health.badge != ApplicationHealth::Badge::none) {
        badges.problem = StatusBadgeFlags{
            .showsPermissionRequired = health.badge == ApplicationHealth::Badge::permissionRequired,
            .showsExclamation = health.badge == ApplicationHealth::Badge::attention,
        };
    }
    return badges;
}

std::string statusLabel(const ApplicationHealth& health, bool updateAvailable) {
    if (!updateAvailable) return health.description;
    return health.description + " — " + MenuControllerIntl::newVersionAvailable().toStdString();
}

}  // namespace corvale
