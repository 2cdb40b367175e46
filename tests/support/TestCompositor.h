#pragma once

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "tests/support/TemporaryDirectory.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace corvale::testing {

/// The tree's own Wayland compositor for the tests (tests/test-compositor), with one seat and
/// ext-data-control, in a fresh runtime folder of its own. Besides serving its clients it plays
/// sources of its own, honest or hostile, on `command`. Stopped when the object goes.
class TestCompositor {
public:
    /// Starts it and returns once it listens; throws std::runtime_error when it does not.
    TestCompositor();
    ~TestCompositor();
    TestCompositor(const TestCompositor&) = delete;
    TestCompositor& operator=(const TestCompositor&) = delete;

    /// The compositor's socket, in `runtimeFolder`.
    [[nodiscard]] const std::string& waylandDisplay() const { return waylandDisplay_; }
    [[nodiscard]] const std::filesystem::path& runtimeFolder() const { return runtimeFolder_; }

    /// Sets WAYLAND_DISPLAY and XDG_RUNTIME_DIR for this process and its children.
    void enter() const;

    /// Applies one of the compositor's commands and returns once every client has been sent what
    /// it changed: "hostile silent", "hostile endless", "hostile early-close",
    /// "hostile replace-during-read", "serve TEXT", "serve-primary TEXT", "clear", "clear-primary",
    /// "finish" (every data device gets `finished`). Throws std::runtime_error when the compositor
    /// refuses it or does not answer.
    void command(const std::string& line);

private:
    /// The next line the compositor prints; throws when none comes before `deadline`.
    [[nodiscard]] std::string nextLine(std::chrono::steady_clock::time_point deadline);

    TemporaryDirectory folder_;
    std::filesystem::path runtimeFolder_;
    std::string waylandDisplay_ = "corvale-test-compositor";
    FileDescriptor commands_;  // its standard input
    std::string pending_;      // what it printed after the last line taken
    // Declared last, so that it is killed and reaped before the folder goes.
    std::optional<ChildProcess> compositor_;
};

}  // namespace corvale::testing
