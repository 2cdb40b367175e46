#pragma once

#include "CorvaleCore/app/RestoreAlert.h"

namespace corvale {

/// The application's presenter of the restore controller's alerts: an application-modal warning box
/// with the buttons in the order given, the first one the answer to Return and Escape.
[[nodiscard]] RestoreAlertPresenter modalRestoreAlerts();

}  // namespace corvale
