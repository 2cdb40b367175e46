#pragma once

#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/settings/Setting.h"

class QAbstractButton;

namespace corvale {

/// Binds a check box or switch to a Boolean setting both ways: the box shows the setting and every
/// later value, and toggling the box writes the setting. The setting must outlive the box; the
/// returned subscription ends the showing, the box's destruction ends the writing. Main thread only.
[[nodiscard]] Subscription bindCheckable(QAbstractButton* box, Setting<bool>& setting);

}  // namespace corvale
