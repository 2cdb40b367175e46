#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corvale {

/// What the command line asks of the program. `corvale` takes no arguments of its own beyond
/// `--help` and `--version`, which are answered on the terminal without a display; everything else
/// is left to the toolkit, which takes its own options (`-display`, `-platform`, …) and leaves the
/// rest, which `unexpectedArguments` then refuses.
struct CommandLineRequest {
    enum class Action {
        /// Start the tray application.
        run,
        /// Print `message` on standard output and end successfully.
        print,
        /// Print `message` on standard error and end with `CommandLineDefaults::usageStatus`.
        refuse,
    };

    Action action = Action::run;
    std::string message;

    bool operator==(const CommandLineRequest&) const = default;
};

namespace CommandLineDefaults {
/// The exit status of a command line that cannot be followed, as the shell's own tools use.
inline constexpr int usageStatus = 2;
}  // namespace CommandLineDefaults

/// The request of `arguments` (without the program's name): the help or the version line when one
/// of `--help`, `-h`, `--version` or `-v` is among them (the first one counts), else `run`.
/// `version` is the version shown.
[[nodiscard]] CommandLineRequest readCommandLine(std::span<const std::string_view> arguments, std::string_view version);

/// The refusal of the arguments that are left once the toolkit has taken its own; `run` when none
/// is left.
[[nodiscard]] CommandLineRequest unexpectedArguments(std::span<const std::string_view> arguments);

}  // namespace corvale
