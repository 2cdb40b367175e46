#pragma once

#include "CorvaleCore/platform/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvale::testing {

/// A headless sway compositor for the Wayland tests, with no outputs' hardware and no input
/// devices. sway refuses to run as root, so it runs as the unprivileged user 65534 with a runtime
/// folder that user owns; a client of this (root) process still reaches its socket. `enter` points
/// this process and the programs it starts at it. Stopped when the object goes.
class HeadlessSway {
public:
    /// Whether this process may start it: it must be root, to run sway as another user.
    [[nodiscard]] static bool canStart();

    /// Starts sway and returns once it answers; throws when it does not start.
    HeadlessSway();
    ~HeadlessSway();
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;

    /// The compositor's socket, in `runtimeFolder`.
    [[nodiscard]] const std::string& waylandDisplay() const { return waylandDisplay_; }
    [[nodiscard]] const std::filesystem::path& runtimeFolder() const { return runtimeFolder_; }
    /// The X display of its Xwayland, for X11 clients in the session.
    [[nodiscard]] const std::string& xwaylandDisplay() const { return xwaylandDisplay_; }

    /// Sets WAYLAND_DISPLAY and XDG_RUNTIME_DIR for this process and its children.
    void enter() const;

    /// Lets this (root) process's X11 clients reach the Xwayland display, which admits only the
    /// compositor's user until told otherwise; throws when it cannot.
    void admitRootToXwayland() const;

private:
    TemporaryDirectory folder_;
    std::filesystem::path runtimeFolder_;
    std::optional<ChildProcess> sway_;
    std::string waylandDisplay_;
    std::string xwaylandDisplay_;
};

}  // namespace corvale::testing
