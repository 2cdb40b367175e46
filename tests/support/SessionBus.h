#pragma once

#include "CorvaleCore/platform/ChildProcess.h"

#include <optional>
#include <string>

namespace corvale::testing {

/// A private D-Bus session bus (`dbus-daemon --session`) for tests that find a running instance on
/// the bus, so that they never touch the user's own bus and never collide with each other. Stopped
/// when the object goes away.
class SessionBus {
public:
    SessionBus();

    /// The address to connect to, for example "unix:path=/tmp/dbus-XXXX,guid=...".
    [[nodiscard]] const std::string& address() const { return address_; }

private:
    std::optional<ChildProcess> daemon_;
    std::string address_;
};

}  // namespace corvale::testing
