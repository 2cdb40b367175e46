#pragma once

#include <sys/types.h>

#include <string>

namespace corvale::testing {

/// A private Xvfb server for display tests, on a display number the server picks itself, so tests
/// never depend on a display of the machine and never collide with each other. Stopped and reaped
/// when the object goes away.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    /// The display name, for example ":99".
    [[nodiscard]] const std::string& display() const { return display_; }

    /// The server's process, for tests that stop it as a server that no longer answers would be. It
    /// must run again before the object goes away.
    [[nodiscard]] pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace corvale::testing
