#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// What the identity resolution needs of one application desktop entry: the `[Desktop Entry]` group
/// of a `.desktop` file, with escapes resolved and localised keys ignored. A plain value.
struct DesktopEntry {
    /// The desktop-file id without ".desktop" ("org.keepassxc.KeePassXC"): the application identity.
    std::string id = {};
    std::string name = {};
    std::string exec = {};
    std::string tryExec = {};
    std::string startupWMClass = {};
    bool hidden = false;     // the entry counts as deleted
    bool noDisplay = false;  // an application that menus leave out; it still runs and has an identity

    bool operator==(const DesktopEntry&) const = default;
};

/// Parses the text of a desktop file. Lines that are not comments, group headers or "Key=Value"
/// pairs are ignored, and so are groups other than `[Desktop Entry]` and repeated keys after the
/// first. Nothing when the file has no such group, is not of type "Application", or has no name.
[[nodiscard]] std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id);

/// The arguments of an `Exec` value: quoting and escapes resolved, field codes ("%f", "%U"...)
/// dropped, "%%" turned into "%". Empty when the value is malformed (an unclosed quote).
[[nodiscard]] std::vector<std::string> execArguments(std::string_view exec);

/// The program an `Exec` value starts: its first argument after an `env` prefix with its options and
/// VAR=value assignments. Nothing when there is none.
[[nodiscard]] std::optional<std::string> execProgram(std::string_view exec);

}  // namespace corvale
