#pragma once

#include "tests/support/HeadlessSway.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::testing {

/// The display protocol whose clipboard a test exercises.
enum class ClipboardBackendUnderTest {
    /// The X11 clipboard of the test process's Xvfb.
    x11,
    /// The Wayland clipboard of a headless sway.
    wayland,
};

/// Prints the backend by name in test listings.
void PrintTo(ClipboardBackendUnderTest backend, std::ostream* stream);

/// The name of a parameter, for the names of parametrised tests ("x11", "wayland").
[[nodiscard]] std::string backendName(const ::testing::TestParamInfo<ClipboardBackendUnderTest>& info);

/// The display session in which a test copies and reads, and the peer programs that copy there:
/// xclip on X11, wl-copy on Wayland. A Wayland session starts sway and points this process and its
/// children at it; it must be made before anything opens the clipboard, which chooses its backend
/// once per process. Gone with the object.
class ClipboardSession {
public:
    /// Whether this machine can run a session of `backend` (sway runs as another user, which
    /// needs root).
    [[nodiscard]] static bool canRun(ClipboardBackendUnderTest backend);

    explicit ClipboardSession(ClipboardBackendUnderTest backend);

    [[nodiscard]] ClipboardBackendUnderTest backend() const { return backend_; }

    /// The sway of a Wayland session; null in an X11 one.
    [[nodiscard]] const HeadlessSway* sway() const { return sway_ ? &*sway_ : nullptr; }

    /// A shell command line that copies the file named by `$0` under `type` (text when none) and
    /// keeps serving it until another copy replaces it.
    [[nodiscard]] std::string copyFileCommand(std::optional<std::string_view> type = std::nullopt) const;

    /// A shell command line that copies its standard input as text and returns once the copy is on
    /// the clipboard, its owner serving on in the background, for loops of copies.
    [[nodiscard]] std::string copyStandardInputCommand() const;

    /// The program and arguments that print the clipboard's data of `type` as they are, with
    /// wl-paste on Wayland, xclip on X11.
    [[nodiscard]] std::vector<std::string> pasteCommand(std::string_view type) const;

private:
    ClipboardBackendUnderTest backend_;
    std::optional<HeadlessSway> sway_;
};

}  // namespace corvale::testing
