#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// One request of the history from the command line: a sub-command and what it was given.
struct HistoryCommand {
    enum class Name { list, get, copy, paste, add, remove, clear, search, menu, history, preferences };

    Name name = Name::list;
    /// `list`: one JSON document instead of lines.
    bool json = false;
    /// `list`: at most this many entries, the newest.
    std::optional<std::size_t> limit;
    /// `get`, `copy` and `paste` take at most one (none: one line of `list` output read from
    /// standard input), `delete` one or more. As the user wrote them; the history checks them.
    std::vector<std::string> ids;
    /// `get`: the type asked for (a MIME type or a stored type); `add`: the MIME type of the data.
    std::optional<std::string> type;
    /// `search`: the words to look for, joined by single blanks.
    std::string text;

    bool operator==(const HistoryCommand&) const = default;
};

/// What the command line asks of the program. `corvale` without a sub-command takes no arguments of
/// its own beyond `--help` and `--version`, which are answered on the terminal without a display;
/// everything else is left to the toolkit, which takes its own options (`-display`, `-platform`, …)
/// and leaves the rest, which `unexpectedArguments` then refuses. A first argument that names a
/// sub-command makes the rest that sub-command's arguments.
struct CommandLineRequest {
    enum class Action {
        /// Start the tray application.
        run,
        /// Print `message` on standard output and end successfully.
        print,
        /// Print `message` on standard error and end with `CommandLineDefaults::usageStatus`.
        refuse,
        /// Carry out `command` as a client of the running instance.
        command,
    };

    Action action = Action::run;
    std::string message;
    std::optional<HistoryCommand> command;

    bool operator==(const CommandLineRequest&) const = default;
};

namespace CommandLineDefaults {
/// The exit status of a command carried out, as the shell's own tools use.
inline constexpr int successStatus = 0;
/// The exit status of a request the running instance refused or could not carry out.
inline constexpr int refusedStatus = 1;
/// The exit status of a command line that cannot be followed.
inline constexpr int usageStatus = 2;
}  // namespace CommandLineDefaults

/// The request of `arguments` (without the program's name). A first argument that names a
/// sub-command gives that command, or its help for `--help`/`-h` among its arguments, or a refusal
/// of arguments it does not take; any other first argument that is no option is refused as an
/// unknown command. Otherwise the help or the version line when one of `--help`, `-h`, `--version` or
/// `-v` is among them (the first one counts), else `run`. `version` is the version shown.
[[nodiscard]] CommandLineRequest readCommandLine(std::span<const std::string_view> arguments, std::string_view version);

/// The refusal of the arguments that are left once the toolkit has taken its own; `run` when none
/// is left. A first word that is no option names a command that does not exist.
[[nodiscard]] CommandLineRequest unexpectedArguments(std::span<const std::string_view> arguments);

/// The sub-command's name as the user types it ("delete" for `remove`).
[[nodiscard]] std::string_view commandName(HistoryCommand::Name name);

}  // namespace corvale
