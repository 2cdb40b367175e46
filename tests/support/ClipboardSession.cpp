/*
 * Picks the command-line peers for the clipboard under test and brings up the display they need.
 * Constructing the session for Wayland starts a sway and enters it, so programs started afterwards
 * meet its clipboard; for X11 nothing is started and the environment stays as it is. The command
 * methods only build text or arguments, which the caller runs.
 */
#include "tests/support/ClipboardSession.h"

namespace corvale::testing {

namespace {

std::string_view nameOf(ClipboardBackendUnderTest backend) {
    return backend == ClipboardBackendUnderTest::x11 ? "x11" : "wayland";
}

}  // namespace

void PrintTo(ClipboardBackendUnderTest backend, std::ostream* stream) { *stream << nameOf(backend); }

std::string backendName(const ::testing::TestParamInfo<ClipboardBackendUnderTest>& info) {
    return std::string(nameOf(info.param));
}

bool ClipboardSession::canRun(ClipboardBackendUnderTest backend) {
    return backend == ClipboardBackendUnderTest::x11 || HeadlessSway::canStart();
}

ClipboardSession::ClipboardSession(ClipboardBackendUnderTest backend) : backend_(backend) {
    if (backend_ != ClipboardBackendUnderTest::wayland) return;
    sway_.emplace();
    sway_->enter();
}

std::string ClipboardSession::copyFileCommand(std::optional<std::string_view> type) const {
    // The type goes between single quotes unchanged, so it must contain none. For text/html the
    // Wayland line ends in --type 'text/html' < "$0"; exec lets the copy program take over the
    // shell's process id.
    const std::string typed = type ? " '" + std::string(*type) + "'" : "";
    if (backend_ == ClipboardBackendUnderTest::wayland)
        return "exec wl-copy --foreground" + (type ? " --type" + typed : "") + " < \"$0\"";
    return "exec xclip -quiet -selection clipboard" + (type ? " -t" + typed : "") + " -i \"$0\"";
}

std::string ClipboardSession::copyStandardInputCommand() const {
    return backend_ == ClipboardBackendUnderTest::wayland ? "wl-copy" : "xclip -selection clipboard -i";
}

std::vector<std::string> ClipboardSession::pasteCommand(std::string_view type) const {
    if (backend_ == ClipboardBackendUnderTest::wayland)
        return {"/usr/bin/wl-paste", "--no-newline", "--type", std::string(type)};
    return {"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", std::string(type)};
}

}  // namespace corvale::testing
