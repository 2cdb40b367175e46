#pragma once

#include "CorvaleCore/platform/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvale::testing {

/// A KWin compositor for the Wayland tests, on its virtual backend, under a session bus of its own
/// (dbus-run-session), in a runtime folder of its own. It runs from a copy of its program, since
/// the file capability of the installed one is refused in a sandbox. `enter` points this process
/// and the programs it starts at it. Stopped when the object goes.
class HeadlessKWin {
public:
    /// Whether KWin is installed here.
    [[nodiscard]] static bool isInstalled();

    /// A program that KWin trusts with some of the interfaces it keeps from other clients (its
    /// window list, its fake input), as the program's installed desktop entry declares them.
    struct TrustedProgram {
        std::filesystem::path executable;
        std::vector<std::string> interfaces;
    };

    /// Starts KWin, trusting `trusted`, and returns once it answers; throws when it does not start.
    explicit HeadlessKWin(const std::vector<TrustedProgram>& trusted = {});
    ~HeadlessKWin();
    HeadlessKWin(const HeadlessKWin&) = delete;
    HeadlessKWin& operator=(const HeadlessKWin&) = delete;

    [[nodiscard]] const std::string& waylandDisplay() const { return waylandDisplay_; }
    [[nodiscard]] const std::filesystem::path& runtimeFolder() const { return runtimeFolder_; }

    /// Sets WAYLAND_DISPLAY and XDG_RUNTIME_DIR for this process and its children.
    void enter() const;

private:
    TemporaryDirectory folder_;
    std::filesystem::path runtimeFolder_;
    std::string waylandDisplay_ = "wayland-kwin";
    std::optional<ChildProcess> kwin_;
};

}  // namespace corvale::testing
