#include "CorvaleCore/app/CommandLine.h"

#include "CorvaleCore/runtime/Localization.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace corvale {

namespace {

constexpr std::string_view tableName = "CommandLineIntl";
constexpr LocalizedText usageText{
    tableName, "usage",
    "Usage: corvale [OPTION]\n"
    "       corvale COMMAND [ARGUMENT]...\n"
    "Keeps a history of everything you copy and puts any earlier copy back on the clipboard.\n"
    "Corvale lives in the system tray; starting it again brings the running one to the front.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "\n"
    "Commands, which ask the running Corvale (and start it when none runs):\n"
    "  list [--json] [--limit N]  the history, newest first: id, kind and preview\n"
    "  get ID [--type TYPE]       an entry's data on standard output\n"
    "  copy [ID]                  put an entry back on the clipboard\n"
    "  paste [ID]                 put an entry back and paste it into the application in front\n"
    "  add [--type MIME]          put standard input on the clipboard, which keeps it\n"
    "  delete ID...               remove entries from the history\n"
    "  clear                      remove every entry from the history\n"
    "  search TEXT...             the entries whose text contains TEXT\n"
    "  menu                       open the history as a menu at the mouse pointer\n"
    "  history                    open the history window\n"
    "  preferences                open the preferences\n"
    "\n"
    "'corvale COMMAND --help' tells more of each command.\n",
    "CommandLine: usage. The help printed by corvale --help; keep the option and command names."};
constexpr LocalizedText versionText{tableName, "version", "corvale %s\n", "CommandLine: version. Arguments: version."};
constexpr LocalizedText unexpectedText{tableName, "unexpectedArgument",
                                       "corvale: unexpected argument '%s'\nTry 'corvale --help' for more.\n",
                                       "CommandLine: unexpectedArgument. Arguments: argument."};
constexpr LocalizedText unknownCommandText{tableName, "unknownCommand",
                                           "corvale: unknown command '%s'\nTry 'corvale --help' for more.\n",
                                           "CommandLine: unknownCommand. Arguments: command."};
constexpr LocalizedText unknownOptionText{tableName, "unknownOption",
                                          "corvale %s: unknown option '%s'\nTry 'corvale %s --help' for more.\n",
                                          "CommandLine: unknownOption. Arguments: command, option, command."};
constexpr LocalizedText missingValueText{
    tableName, "missingValue", "corvale %s: the option '%s' needs a value\nTry 'corvale %s --help' for more.\n",
    "CommandLine: missingValue. Arguments: command, option, command."};
constexpr LocalizedText badLimitText{tableName, "badLimit",
                                     "corvale %s: the limit must be a whole number above 0, not '%s'\n",
                                     "CommandLine: badLimit. Arguments: command, value."};
constexpr LocalizedText unexpectedCommandArgumentText{
    tableName, "unexpectedCommandArgument", "corvale %s: unexpected argument '%s'\nTry 'corvale %s --help' for more.\n",
    "CommandLine: unexpectedCommandArgument. Arguments: command, argument, command."};
constexpr LocalizedText missingArgumentText{
    tableName, "missingArgument", "corvale %s: %s is missing\nTry 'corvale %s --help' for more.\n",
    "CommandLine: missingArgument. Arguments: command, what is missing (as named in the command's help), "
    "command."};

constexpr LocalizedText listHelpText{
    tableName, "listHelp",
    "Usage: corvale list [--json] [--limit N]\n"
    "Prints the history, newest first, one entry per line: its id, its kind (text, image or other) and\n"
    "its preview, separated by tabs.\n"
    "\n"
    "  --json     print one JSON array instead, with each entry's id, kind, preview, date, size,\n"
    "             types and whether it is sensitive\n"
    "  --limit N  print only the N newest entries\n",
    "CommandLine: listHelp. The help of corvale list; keep the option names."};
constexpr LocalizedText getHelpText{
    tableName, "getHelp",
    "Usage: corvale get ID [--type TYPE]\n"
    "Writes the data of the entry ID to standard output, byte for byte: its text when it has text,\n"
    "else its first type.\n"
    "\n"
    "  --type TYPE  the data of this type (a MIME type such as text/html or image/png)\n",
    "CommandLine: getHelp. The help of corvale get; keep the option name."};
constexpr LocalizedText copyHelpText{
    tableName, "copyHelp",
    "Usage: corvale copy [ID]\n"
    "Puts the entry ID back on the clipboard, with all its types. Without ID, reads one line of\n"
    "'corvale list' from standard input, as in: corvale list | fzf | corvale copy\n",
    "CommandLine: copyHelp. The help of corvale copy; keep the command names."};
constexpr LocalizedText pasteHelpText{
    tableName, "pasteHelp",
    "Usage: corvale paste [ID]\n"
    "Puts the entry ID back on the clipboard and pastes it into the application in front, when\n"
    "immediate paste is switched on in the preferences. Without ID, reads one line of\n"
    "'corvale list' from standard input.\n",
    "CommandLine: pasteHelp. The help of corvale paste; keep the command names."};
constexpr LocalizedText addHelpText{
    tableName, "addHelp",
    "Usage: corvale add [--type MIME]\n"
    "Puts what standard input holds on the clipboard, so that the history keeps it as any copy.\n"
    "\n"
    "  --type MIME  the kind of data, text/plain when not given (image/png for a picture)\n",
    "CommandLine: addHelp. The help of corvale add; keep the option name."};
constexpr LocalizedText deleteHelpText{tableName, "deleteHelp",
                                       "Usage: corvale delete ID...\n"
                                       "Removes the entries ID from the history.\n",
                                       "CommandLine: deleteHelp. The help of corvale delete."};
constexpr LocalizedText clearHelpText{tableName, "clearHelp",
                                      "Usage: corvale clear\n"
                                      "Removes every entry from the history.\n",
                                      "CommandLine: clearHelp. The help of corvale clear."};
constexpr LocalizedText searchHelpText{
    tableName, "searchHelp",
    "Usage: corvale search TEXT...\n"
    "Prints the entries whose text contains TEXT (the words joined by blanks, in any case), newest\n"
    "first, as 'corvale list' does.\n",
    "CommandLine: searchHelp. The help of corvale search; keep the command names."};
constexpr LocalizedText menuHelpText{tableName, "menuHelp",
                                     "Usage: corvale menu\n"
                                     "Opens the history as a menu at the mouse pointer, as the menu shortcut does.\n",
                                     "CommandLine: menuHelp. The help of corvale menu."};
constexpr LocalizedText historyHelpText{tableName, "historyHelp",
                                        "Usage: corvale history\n"
                                        "Opens the history window.\n",
                                        "CommandLine: historyHelp. The help of corvale history."};
constexpr LocalizedText preferencesHelpText{tableName, "preferencesHelp",
                                            "Usage: corvale preferences\n"
                                            "Opens the preferences.\n",
                                            "CommandLine: preferencesHelp. The help of corvale preferences."};
constexpr LocalizedText idArgumentText{tableName, "idArgument", "ID",
                                       "CommandLine: idArgument. An argument's name in the commands' help."};
constexpr LocalizedText textArgumentText{tableName, "textArgument", "TEXT",
                                         "CommandLine: textArgument. An argument's name in the commands' help."};
const LocalizedTextTable table{
    &usageText,           &versionText,      &unexpectedText,  &unknownCommandText,
    &unknownOptionText,   &missingValueText, &badLimitText,    &unexpectedCommandArgumentText,
    &missingArgumentText, &listHelpText,     &getHelpText,     &copyHelpText,
    &pasteHelpText,       &addHelpText,      &deleteHelpText,  &clearHelpText,
    &searchHelpText,      &menuHelpText,     &historyHelpText, &preferencesHelpText,
    &idArgumentText,      &textArgumentText};

using Name = HistoryCommand::Name;

/// What a sub-command takes.
struct CommandForm {
    Name name;
    std::string_view word;
    const LocalizedText* help;
    /// How many plain arguments it takes: at least, at most.
    std::size_t fewestArguments;
    std::size_t mostArguments;
    /// What its plain arguments are, for the message when they are missing.
    const LocalizedText* argument;
    bool takesType;
    bool takesListOptions;
};

constexpr std::size_t unbounded = static_cast<std::size_t>(-1);

constexpr std::array<CommandForm, 11> forms{{
    {Name::list, "list", &listHelpText, 0, 0, nullptr, false, true},
    {Name::get, "get", &getHelpText, 1, 1, &idArgumentText, true, false},
    {Name::copy, "copy", &copyHelpText, 0, 1, nullptr, false, false},
    {Name::paste, "paste", &pasteHelpText, 0, 1, nullptr, false, false},
    {Name::add, "add", &addHelpText, 0, 0, nullptr, true, false},
    {Name::remove, "delete", &deleteHelpText, 1, unbounded, &idArgumentText, false, false},
    {Name::clear, "clear", &clearHelpText, 0, 0, nullptr, false, false},
    {Name::search, "search", &searchHelpText, 1, unbounded, &textArgumentText, false, false},
    {Name::menu, "menu", &menuHelpText, 0, 0, nullptr, false, false},
    {Name::history, "history", &historyHelpText, 0, 0, nullptr, false, false},
    {Name::preferences, "preferences", &preferencesHelpText, 0, 0, nullptr, false, false},
}};

const CommandForm* formNamed(std::string_view word) {
    const auto found = std::ranges::find(forms, word, &CommandForm::word);
    return found == forms.end() ? nullptr : &*found;
}

CommandLineRequest refusal(std::string message) {
    return {CommandLineRequest::Action::refuse, std::move(message), std::nullopt};
}

std::optional<std::size_t> positiveNumber(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

/// The command of `form` from the arguments that follow its name.
CommandLineRequest readCommand(const CommandForm& form, std::span<const std::string_view> arguments) {
    const std::string word(form.word);
    if (std::ranges::any_of(arguments,
                            [](std::string_view argument) { return argument == "--help" || argument == "-h"; }))
        return {CommandLineRequest::Action::print, localized(*form.help), std::nullopt};

    HistoryCommand command;
    command.name = form.name;
    std::vector<std::string> plain;
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            plain.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // "--option value" and "--option=value".
        const std::size_t equals = argument.find('=');
        const std::string_view option = argument.substr(0, equals);
        const auto value = [&]() -> std::optional<std::string> {
            if (equals != std::string_view::npos) return std::string(argument.substr(equals + 1));
            if (index + 1 < arguments.size()) return std::string(arguments[++index]);
            return std::nullopt;
        };
        if (option == "--json" && form.takesListOptions && equals == std::string_view::npos) {
            command.json = true;
        } else if (option == "--limit" && form.takesListOptions) {
            const std::optional<std::string> given = value();
            if (!given) return refusal(localized(missingValueText, {word, std::string(option), word}));
            command.limit = positiveNumber(*given);
            if (!command.limit) return refusal(localized(badLimitText, {word, *given}));
        } else if (option == "--type" && form.takesType) {
            command.type = value();
            if (!command.type || command.type->empty())
                return refusal(localized(missingValueText, {word, std::string(option), word}));
        } else {
            return refusal(localized(unknownOptionText, {word, std::string(argument), word}));
        }
    }
    if (plain.size() < form.fewestArguments)
        return refusal(localized(missingArgumentText, {word, localized(*form.argument), word}));
    if (plain.size() > form.mostArguments)
        return refusal(localized(unexpectedCommandArgumentText, {word, plain[form.mostArguments], word}));
    if (form.name == Name::search) {
        for (const std::string& part : plain)
            command.text += (command.text.empty() ? "" : " ") + part;
    } else {
        command.ids = std::move(plain);
    }
    return {CommandLineRequest::Action::command, {}, std::move(command)};
}

}  // namespace

CommandLineRequest readCommandLine(std::span<const std::string_view> arguments, std::string_view version) {
    if (!arguments.empty()) {
        if (const CommandForm* form = formNamed(arguments.front())) return readCommand(*form, arguments.subspan(1));
        // The toolkit's options all start with a dash: a first word that does not is a command that
        // does not exist, refused before the toolkit starts.
        if (!arguments.front().starts_with("-"))
            return refusal(localized(unknownCommandText, {std::string(arguments.front())}));
    }
    const auto asked = std::ranges::find_if(arguments, [](std::string_view argument) {
        return argument == "--help" || argument == "-h" || argument == "--version" || argument == "-v";
    });
    if (asked == arguments.end()) return {};
    if (*asked == "--help" || *asked == "-h") return {CommandLineRequest::Action::print, localized(usageText), {}};
    return {CommandLineRequest::Action::print, localized(versionText, {std::string(version)}), {}};
}

CommandLineRequest unexpectedArguments(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return {};
    const std::string first(arguments.front());
    if (!first.starts_with("-")) return refusal(localized(unknownCommandText, {first}));
    return refusal(localized(unexpectedText, {first}));
}

std::string_view commandName(HistoryCommand::Name name) {
    return std::ranges::find(forms, name, &CommandForm::name)->word;
}

}  // namespace corvale
