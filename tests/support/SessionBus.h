#pragma once

#include "CorvaleCore/platform/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvale::testing {

/// A private D-Bus session bus (`dbus-daemon`) for tests that find a running instance on the bus, so
/// that they never touch the user's own bus and never collide with each other. Stopped when the
/// object goes away.
class SessionBus {
public:
    struct Configuration {
        /// Where the bus finds the services it starts on demand (`*.service` files); none without.
        /// The programs it starts inherit this process's environment as it is when the bus starts.
        std::optional<std::filesystem::path> serviceFolder;
        /// Whether other users than this process's may connect, as a bus never admits them on its
        /// own, so that a test can show what a program refuses to them.
        bool admitsEveryUser = false;
    };

    /// A bus as the desktop's session bus is, without services to start.
    SessionBus();
    explicit SessionBus(const Configuration& configuration);

    /// The address to connect to, for example "unix:path=/tmp/dbus-XXXX,guid=...".
    [[nodiscard]] const std::string& address() const { return address_; }

private:
    TemporaryDirectory folder_;
    std::optional<ChildProcess> daemon_;
    std::string address_;
};

}  // namespace corvale::testing
