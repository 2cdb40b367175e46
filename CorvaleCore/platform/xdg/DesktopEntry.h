#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// What the identity resolution and the application lists need of one application desktop entry: the
/// `[Desktop Entry]` group of a `.desktop` file, with escapes resolved, the name in the user's
/// language and every other key unlocalised. A plain value.
struct DesktopEntry {
    /// The desktop-file id without ".desktop" ("org.keepassxc.KeePassXC"): the application identity.
    std::string id = {};
    /// The name to show: the `Name[...]` that best fits the messages locale, else `Name`.
    std::string name = {};
    std::string exec = {};
    std::string tryExec = {};
    std::string startupWMClass = {};
    bool hidden = false;     // the entry counts as deleted
    bool noDisplay = false;  // an application that menus leave out; it still runs and has an identity
    /// False when "X-GNOME-Autostart-enabled=false" turns an autostart entry off without hiding it.
    bool autostartEnabled = true;
    /// The `Icon` value: an icon-theme name, or the absolute path of a picture; empty when none.
    std::string icon = {};

    bool operator==(const DesktopEntry&) const = default;
};

/// The text of the desktop file at `path`. Nothing when it is no regular file, is larger than a
/// desktop file can sensibly be (1 MiB), or cannot be read.
[[nodiscard]] std::optional<std::string> readDesktopFile(const std::filesystem::path& path);

/// Parses the text of a desktop file. Lines that are not comments, group headers or "Key=Value"
/// pairs are ignored, and so are groups other than `[Desktop Entry]` and repeated keys after the
/// first. Nothing when the file has no such group, is not of type "Application", or has no `Name`.
/// `messagesLocale` (the form of LC_MESSAGES, "lang_COUNTRY.ENCODING@MODIFIER") picks the name
/// among the `Name[...]` keys that hold a non-empty UTF-8 text as the desktop-entry rules say: "lang_COUNTRY@MODIFIER",
/// then "lang_COUNTRY", "lang@MODIFIER", "lang", and the plain `Name` last. "C", "POSIX" or nothing
/// picks the plain `Name`.
[[nodiscard]] std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id,
                                                            std::string_view messagesLocale = {});

/// The locale the user's texts are in: the process's LC_MESSAGES, which the application sets from
/// the environment when it starts ("C" until then).
[[nodiscard]] std::string messagesLocale();

/// The arguments of an `Exec` value: quoting and escapes resolved, field codes ("%f", "%U"...)
/// dropped, "%%" turned into "%" (inside quotes too, as launchers expand it before they split the
/// value). Empty when the value is malformed (an unclosed quote).
[[nodiscard]] std::vector<std::string> execArguments(std::string_view exec);

/// The program an `Exec` value starts: its first argument after an `env` prefix with its options and
/// VAR=value assignments. Nothing when there is none.
[[nodiscard]] std::optional<std::string> execProgram(std::string_view exec);

/// Where launching finds `program`: a path with a "/" as it is, a bare name in the folders of $PATH;
/// nothing when that is no executable file.
[[nodiscard]] std::optional<std::filesystem::path> programOnPath(std::string_view program);

/// `argument` as one argument of an `Exec` value, before the escapes of string values: always in
/// double quotes, with '"', '`', '$' and '\' escaped by a backslash and '%' doubled, so that no
/// character of it is read as a separator, a shell character or a field code.
[[nodiscard]] std::string quotedExecArgument(std::string_view argument);

/// `value` as the text of a string value in a desktop file: '\' and the line feed, tab and carriage
/// return written as escapes, a space at either end as "\s". Nothing when `value` is not UTF-8 or holds any
/// other control character, which a desktop file cannot carry.
[[nodiscard]] std::optional<std::string> escapedStringValue(std::string_view value);

}  // namespace corvale
