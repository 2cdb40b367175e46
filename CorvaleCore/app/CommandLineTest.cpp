/*
 * Checks how a command line is read without starting the program. A line of text is cut at blanks
 * into arguments and handed to `readCommandLine` or `unexpectedArguments`, and the request that
 * comes back is compared by its action, message and command. The larger tests walk a table of
 * cases and put the line at hand in the trace, so a failure shows which case it was. Refusals are
 * compared as whole texts, so a change of wording in the reader needs the same change here.
 */
#include "CorvaleCore/app/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace corvale {
namespace {

using Action = CommandLineRequest::Action;
using Name = HistoryCommand::Name;

/// The words of `line` as a program's arguments, and views of them.
struct Arguments {
    // `>>` skips runs of blanks and knows no quoting: an empty line gives no arguments, and
    // neither an empty argument nor one with a blank inside can be written this way.
    explicit Arguments(const std::string& line) {
        std::istringstream stream(line);
        for (std::string word; stream >> word;)
            words.push_back(word);
        // Made once every word is in place, so that none of them moves under its view.
        views.assign(words.begin(), words.end());
    }

    // The views point into these strings, so the words must stay unchanged while the views are
    // used. The views of a copied `Arguments` would still point at the words of the original.
    std::vector<std::string> words;
    std::vector<std::string_view> views;
};

// The temporary `Arguments` lives until the call has returned, and the request owns its strings,
// so no view is needed afterwards. The expected version lines below repeat the "1.2.3" given here.
CommandLineRequest read(const std::string& line) { return readCommandLine(Arguments(line).views, "1.2.3"); }

TEST(CommandLineTest, HelpAndVersionAreAnsweredBeforeAnythingElse) {
    struct Case {
        const char* arguments;
        Action action;
        std::string message;
    };
    // `message` is only the beginning that is expected, since the help goes on after its first
    // line. "--version --help" shows that the first of the two counts, "-display :3 --help" that
    // help is found behind toolkit options, and "--versions" that a longer word does not pass for
    // `--version`.
    const Case cases[] = {
        {"", Action::run, ""},
        {"--version", Action::print, "corvale 1.2.3\n"},
        {"-v", Action::print, "corvale 1.2.3\n"},
        {"--help", Action::print, "Usage: corvale [OPTION]"},
        {"-h", Action::print, "Usage: corvale [OPTION]"},
        {"--version --help", Action::print, "corvale 1.2.3\n"},
        {"-display :3 --help", Action::print, "Usage: corvale [OPTION]"},
        // Left to the toolkit, which takes its own and leaves the rest to be refused.
        {"-platform offscreen", Action::run, ""},
        {"--versions", Action::run, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandLineRequest request = read(c.arguments);
        EXPECT_EQ(request.action, c.action);
        EXPECT_TRUE(request.message.starts_with(c.message)) << request.message;
        // Any text starts with an empty string, so the check above cannot notice an unwanted
        // message where none is expected. This one does.
        EXPECT_EQ(request.message.empty(), c.message.empty());
        EXPECT_FALSE(request.command.has_value());
    }
    // The help names every command.
    const std::string help = read("--help").message;
    // The two blanks in front tie the match to an indented name in the help, so that "list" or
    // "copy" inside a sentence does not count.
    for (const char* command : {"list", "get ID", "copy", "paste", "add", "delete ID", "clear", "search TEXT", "menu",
                                "history", "preferences"})
        EXPECT_NE(help.find(std::string("  ") + command), std::string::npos) << command;
}

TEST(CommandLineTest, WhatTheToolkitLeavesIsRefused) {
    // A default request is `run` with no message and no command, so equality covers all three
    // fields.
    EXPECT_EQ(unexpectedArguments(Arguments("").views), CommandLineRequest{});
    // Two arguments are left over, but the refusal names just the first.
    const CommandLineRequest option = unexpectedArguments(Arguments("--versions extra").views);
    EXPECT_EQ(option.action, Action::refuse);
    EXPECT_EQ(option.message, "corvale: unexpected argument '--versions'\nTry 'corvale --help' for more.\n");
    // A word that is no option and no command is refused before the toolkit sees it, and after.
    for (const CommandLineRequest& word : {read("lsit --help"), unexpectedArguments(Arguments("lsit").views)}) {
        // Both routes must end in the same text. In the first one `--help` stands behind the
        // mistyped word and must not turn the refusal into the help.
        EXPECT_EQ(word.action, Action::refuse);
        EXPECT_EQ(word.message, "corvale: unknown command 'lsit'\nTry 'corvale --help' for more.\n");
    }
}

// The other fields keep their defaults. A case therefore states just what its line sets, and the
// comparison also catches a field that was set without being asked for.
HistoryCommand commandOf(Name name) {
    HistoryCommand command;
    command.name = name;
    return command;
}

TEST(CommandLineTest, EachCommandTakesItsArgumentsAndOptions) {
    struct Case {
        const char* arguments;
        HistoryCommand expected;
    };
    // `change` is `auto` because each lambda passed in has a type of its own. It edits a command
    // that already bears its name.
    const auto with = [](Name name, auto change) {
        HistoryCommand command = commandOf(name);
        change(command);
        return command;
    };
    // Values are given both as "--limit 5" and as "--limit=12", and options both before and after
    // the id, as in the two `get` lines. `copy` and `add` also stand alone, which leaves `ids`
    // empty and `type` unset.
    const Case cases[] = {
        {"list", commandOf(Name::list)},
        {"list --json --limit 5", with(Name::list, [](auto& c) { c.json = true, c.limit = 5; })},
        {"list --limit=12", with(Name::list, [](auto& c) { c.limit = 12; })},
        {"get 1F2E --type text/html", with(Name::get, [](auto& c) { c.ids = {"1F2E"}, c.type = "text/html"; })},
        {"get --type=image/png 1F2E", with(Name::get, [](auto& c) { c.ids = {"1F2E"}, c.type = "image/png"; })},
        {"copy", commandOf(Name::copy)},
        {"copy 1F2E", with(Name::copy, [](auto& c) { c.ids = {"1F2E"}; })},
        {"paste 1F2E", with(Name::paste, [](auto& c) { c.ids = {"1F2E"}; })},
        {"add", commandOf(Name::add)},
        {"add --type image/png", with(Name::add, [](auto& c) { c.type = "image/png"; })},
        {"delete A B C", with(Name::remove,
                              [](auto& c) {
                                  // Vectors compare element by element, so the ids must come back
                                  // in the order typed.
                                  c.ids = {"A", "B", "C"};
                              })},
        {"clear", commandOf(Name::clear)},
        {"search needle in hay", with(Name::search, [](auto& c) { c.text = "needle in hay"; })},
        // "--" ends the options, so that a search may start with a dash.
        {"search -- --json", with(Name::search, [](auto& c) { c.text = "--json"; })},
        {"search -", with(Name::search, [](auto& c) { c.text = "-"; })},
        {"menu", commandOf(Name::menu)},
        {"history", commandOf(Name::history)},
        {"preferences", commandOf(Name::preferences)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandLineRequest request = read(c.arguments);
        // A request that is no command ends the whole test here and shows its message, which tells
        // why the line was refused.
        ASSERT_EQ(request.action, Action::command) << request.message;
        EXPECT_EQ(request.command, c.expected);
    }
    // The name must be the word the user types. For "delete A B C", `remove` has to give "delete",
    // which equals the first six characters of the line.
    for (const Case& c : cases)
        EXPECT_EQ(commandName(c.expected.name),
                  std::string_view(c.arguments).substr(0, commandName(c.expected.name).size()));
}

TEST(CommandLineTest, EachCommandAnswersItsHelp) {
    // The last line is a complete `get` command with `--help` at its end: the help still wins, and
    // nothing is carried out. The same holds for `clear -h`, where the difference matters most.
    for (const char* line : {"list --help", "get -h", "copy --help", "paste --help", "add --help", "delete --help",
                             "clear -h", "search --help", "menu --help", "history --help", "preferences --help",
                             "get 1F2E --type text/plain --help"}) {
        SCOPED_TRACE(line);
        const CommandLineRequest request = read(line);
        EXPECT_EQ(request.action, Action::print);
        // The expected usage line is built from the word typed, so "get -h" must answer with
        // "Usage: corvale get".
        const std::string word = Arguments(line).words.front();
        EXPECT_TRUE(request.message.starts_with("Usage: corvale " + word)) << request.message;
    }
}

TEST(CommandLineTest, AnArgumentACommandDoesNotTakeIsAUsageError) {
    struct Case {
        const char* arguments;
        std::string message;
    };
    // In "--limit -3" the word after the option is its value even though it starts with a dash, so
    // the complaint is about the number. "--type=" counts as a missing value, not as an empty
    // type. A bad limit gets a single line without the hint at `--help`, unlike the other refusals
    // here.
    const Case cases[] = {
        {"list --jsn", "corvale list: unknown option '--jsn'\nTry 'corvale list --help' for more.\n"},
        {"list --limit", "corvale list: the option '--limit' needs a value\nTry 'corvale list --help' for more.\n"},
        {"list --limit 0", "corvale list: the limit must be a whole number above 0, not '0'\n"},
        {"list --limit ten", "corvale list: the limit must be a whole number above 0, not 'ten'\n"},
        {"list --limit -3", "corvale list: the limit must be a whole number above 0, not '-3'\n"},
        {"list everything", "corvale list: unexpected argument 'everything'\nTry 'corvale list --help' for more.\n"},
        {"list --json=yes", "corvale list: unknown option '--json=yes'\nTry 'corvale list --help' for more.\n"},
        {"get", "corvale get: ID is missing\nTry 'corvale get --help' for more.\n"},
        {"get A B", "corvale get: unexpected argument 'B'\nTry 'corvale get --help' for more.\n"},
        {"get A --type", "corvale get: the option '--type' needs a value\nTry 'corvale get --help' for more.\n"},
        {"get A --type=", "corvale get: the option '--type' needs a value\nTry 'corvale get --help' for more.\n"},
        {"copy A B", "corvale copy: unexpected argument 'B'\nTry 'corvale copy --help' for more.\n"},
        {"copy --json", "corvale copy: unknown option '--json'\nTry 'corvale copy --help' for more.\n"},
        {"add text", "corvale add: unexpected argument 'text'\nTry 'corvale add --help' for more.\n"},
        {"delete", "corvale delete: ID is missing\nTry 'corvale delete --help' for more.\n"},
        {"clear now", "corvale clear: unexpected argument 'now'\nTry 'corvale clear --help' for more.\n"},
        {"search", "corvale search: TEXT is missing\nTry 'corvale search --help' for more.\n"},
        {"menu --type x", "corvale menu: unknown option '--type'\nTry 'corvale menu --help' for more.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandLineRequest request = read(c.arguments);
        EXPECT_EQ(request.action, Action::refuse);
        EXPECT_EQ(request.message, c.message);
        // A refused line must not leave a half-read command behind that a caller could carry out.
        EXPECT_FALSE(request.command.has_value());
    }
}

}  // namespace
}  // namespace corvale
