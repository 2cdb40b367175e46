/*
 * Turns the program's arguments into a request to run, print or refuse, with the localized message
 * already filled in. Nothing is printed here and the process is not ended; the caller acts on the
 * result.
 */
#include "Corvale/shell/CommandLine.h"

#include "CorvaleCore/runtime/Localization.h"

#include <algorithm>

namespace corvale {

namespace {

constexpr std::string_view tableName = "CommandLineIntl";
constexpr LocalizedText usageText{
    tableName, "usage",
    "Usage: corvale [OPTION]\n"
    "Keeps a history of everything you copy and puts any earlier copy back on the clipboard.\n"
    "Corvale lives in the system tray; starting it again brings the running one to the front.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n",
    "CommandLine: usage. The help printed by corvale --help; keep the option names."};
constexpr LocalizedText versionText{tableName, "version", "corvale %s\n", "CommandLine: version. Arguments: version."};
constexpr LocalizedText unexpectedText{tableName, "unexpectedArgument",
                                       "corvale: unexpected argument '%s'\nTry 'corvale --help' for more.\n",
                                       "CommandLine: unexpectedArgument. Arguments: argument."};
const LocalizedTextTable table{&usageText, &versionText, &unexpectedText};

}  // namespace

CommandLineRequest readCommandLine(std::span<const std::string_view> arguments, std::string_view version) {
    // Only whole words match, so "--versions" is passed over and leads to a normal run. In
    // "--version --help" the search stops at the first and the version is printed.
    const auto asked = std::ranges::find_if(arguments, [](std::string_view argument) {
        return argument == "--help" || argument == "-h" || argument == "--version" || argument == "-v";
    });
    if (asked == arguments.end()) return {};
    if (*asked == "--help" || *asked == "-h") return {CommandLineRequest::Action::print, localized(usageText)};
    return {CommandLineRequest::Action::print, localized(versionText, {std::string(version)})};
}

// Names only the first argument left over: "--versions extra" is refused with a message about
// "--versions".
CommandLineRequest unexpectedArguments(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return {};
    return {CommandLineRequest::Action::refuse, localized(unexpectedText, {std::string(arguments.front())})};
}

}  // namespace corvale
