// The command line as scripts use it: each `corvale` command against the running program under Xvfb
// with its private session bus, checked against the history read with SQLite and the clipboard read
// with xclip, as a user can. Commands run through /bin/sh, the way users pipe them.
#include "tests/application/ApplicationDisplayFixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvale {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::runToEnd;

class ApplicationCommandsDisplayTest : public testing::ApplicationDisplayFixture {
protected:
    /// Runs `corvale` with `arguments` (a shell's words: quote what needs it), after `before` in a
    /// pipeline when given (`before | corvale arguments`).
    [[nodiscard]] testing::ProgramOutcome corvale(const std::string& arguments, const std::string& before = "") const {
        const std::string line = (before.empty() ? "" : before + " | ") + "\"$0\" " + arguments;
        return runToEnd("/bin/sh", {"-c", line, CORVALE_APPLICATION});
    }

    [[nodiscard]] std::vector<std::string> previews() const {
        auto stored = testing::storedPreviews(historyPaths().database());
        EXPECT_TRUE(stored.has_value()) << stored.error();
        return stored.value_or(std::vector<std::string>{});
    }

    /// The lines of `text`.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);)
            result.push_back(line);
        return result;
    }

    /// Starts the program and waits until its history answers.
    ChildProcess startAndWait() {
        ChildProcess application = startApplication();
        EXPECT_TRUE(eventually([&] { return ownsHistory(application) && nameHasOwner(); }));
        EXPECT_TRUE(eventually([&] { return testing::storedPreviews(historyPaths().database()).has_value(); }));
        return application;
    }

    /// Copies `text` with xclip and waits until the history keeps it.
    void copyAndWait(const std::string& text) {
        copy(text);
        ASSERT_TRUE(eventually([&] { return testing::storesPreview(historyPaths().database(), text); }));
    }
};

TEST_F(ApplicationCommandsDisplayTest, EveryCommandReachesTheRunningProgram) {
    ChildProcess application = startAndWait();
    for (const char* text : {"first copy", "second copy\twith a tab", "third copy"})
        ASSERT_NO_FATAL_FAILURE(copyAndWait(text));

    // list: newest first, id, kind and preview, one line each.
    const auto listed = corvale("list");
    ASSERT_EQ(listed.exitStatus, std::optional<int>(0)) << listed;
    const std::vector<std::string> rows = lines(listed.output);
    ASSERT_EQ(rows.size(), 3u) << listed;
    std::vector<std::string> ids;
    for (const std::string& row : rows) {
        ids.push_back(row.substr(0, row.find('\t')));
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 2) << row;
    }
    EXPECT_EQ(rows[0], ids[0] + "\ttext\tthird copy");
    EXPECT_EQ(rows[1], ids[1] + "\ttext\tsecond copy with a tab");
    EXPECT_EQ(lines(corvale("list --limit 2").output).size(), 2u);
    const auto json = corvale("list --json --limit 1");
    EXPECT_EQ(json.exitStatus, std::optional<int>(0)) << json;
    EXPECT_NE(json.output.find("\"id\":\"" + ids[0] + "\""), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"types\":[\"text/plain\"]"), std::string::npos) << json.output;

    // get: the bytes as copied.
    const auto got = corvale("get " + ids[1]);
    EXPECT_EQ(got.exitStatus, std::optional<int>(0)) << got;
    EXPECT_EQ(got.output, "second copy\twith a tab");
    EXPECT_EQ(corvale("get " + ids[1] + " --type text/plain").output, "second copy\twith a tab");

    // search: the entries whose text holds the words.
    const auto found = corvale("search SECOND copy");
    EXPECT_EQ(found.exitStatus, std::optional<int>(0)) << found;
    EXPECT_EQ(lines(found.output), std::vector<std::string>{rows[1]});

    // copy: the entry is on the clipboard again, and no new entry is kept for it.
    const auto copied = corvale("copy " + ids[2]);
    EXPECT_EQ(copied.exitStatus, std::optional<int>(0)) << copied;
    EXPECT_TRUE(clipboardHolds("first copy"));
    EXPECT_EQ(previews(), (std::vector<std::string>{"third copy", "second copy\twith a tab", "first copy"}));

    // add: standard input becomes a copy, which the history keeps.
    const auto added = corvale("add", "printf 'added by a script'");
    EXPECT_EQ(added.exitStatus, std::optional<int>(0)) << added;
    EXPECT_TRUE(eventually([&] { return clipboardHolds("added by a script"); }));
    EXPECT_TRUE(eventually([&] { return testing::storesPreview(historyPaths().database(), "added by a script"); }));

    // delete and clear, seen in the stored history.
    const auto deleted = corvale("delete " + ids[0] + " " + ids[1]);
    EXPECT_EQ(deleted.exitStatus, std::optional<int>(0)) << deleted;
    EXPECT_TRUE(eventually([&] { return previews() == std::vector<std::string>{"added by a script", "first copy"}; }));
    const auto cleared = corvale("clear");
    EXPECT_EQ(cleared.exitStatus, std::optional<int>(0)) << cleared;
    EXPECT_TRUE(eventually([&] { return previews().empty(); }));
    EXPECT_EQ(corvale("list").output, "");

    // menu, history and preferences open where the user sees them.
    const auto menu = corvale("menu");
    EXPECT_EQ(menu.exitStatus, std::optional<int>(0)) << menu;
    EXPECT_TRUE(eventually([] {
        return !runToEnd("/usr/bin/xdotool", {"search", "--onlyvisible", "--class", "corvale"}).output.empty();
    })) << "the quick menu shows";
    (void)runToEnd("/usr/bin/xdotool", {"key", "Escape"});
    for (const auto& [command, title] :
         {std::pair{"history", "Clipboard History"}, std::pair{"preferences", "Corvale Preferences"}}) {
        const auto opened = corvale(command);
        EXPECT_EQ(opened.exitStatus, std::optional<int>(0)) << opened;
        EXPECT_TRUE(eventually([title = std::string(title)] {
            return !runToEnd("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", title}).output.empty();
        })) << command
            << " opens its window";
    }
    EXPECT_TRUE(isRunning(application));
}

// Whatever goes wrong on the command line gets one clear line and a status, and changes nothing.
TEST_F(ApplicationCommandsDisplayTest, BadInputIsRefusedClearlyAndChangesNothing) {
    writePreferences(R"({"maxHistoryStorageMB": 1})");
    ChildProcess application = startAndWait();
    ASSERT_NO_FATAL_FAILURE(copyAndWait("kept text"));
    std::string large;
    for (int line = 0; line < 3'500; ++line)
        large += "line " + std::to_string(line) + " of a copy that is large enough to be written in many pieces\n";
    testing::writeFile(home_ / "large.txt", large);
    ASSERT_NO_FATAL_FAILURE(copyFile(home_ / "large.txt"));
    ASSERT_TRUE(eventually([&] { return previews().size() == 2; }));
    const std::vector<std::string> ids = [&] {
        std::vector<std::string> found;
        for (const std::string& row : lines(corvale("list").output))
            found.push_back(row.substr(0, row.find('\t')));
        return found;
    }();
    ASSERT_EQ(ids.size(), 2u);
    const std::vector<std::string> before = previews();

    struct Case {
        std::string arguments;
        std::string before;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"lsit", "", 2, "corvale: unknown command 'lsit'"},
        {"list --jsn", "", 2, "corvale list: unknown option '--jsn'"},
        {"get 00000000-0000-0000-0000-000000000000", "", 1, "corvale get: The history holds no entry with the id"},
        {"get not-an-id", "", 1, "corvale get: The history holds no entry with the id not-an-id."},
        {"get " + ids[1] + " --type image/png", "", 1, "corvale get: The entry has no data of the type image/png."},
        {"copy", "printf ''", 2, "corvale copy: no id given"},
        {"paste 00000000-0000-0000-0000-000000000000", "", 1, "corvale paste: "},
        {"add", "printf ''", 1, "corvale add: There is nothing to put on the clipboard"},
        {"add", "head -c 1000001 /dev/zero | tr '\\000' a", 1, "corvale add: The data is larger than the history"},
        {"add --type bogus", "printf x", 1, "corvale add: bogus is not a type of data"},
        {"delete " + ids[0] + " 00000000-0000-0000-0000-000000000000", "", 1, "corvale delete: The history holds no"},
        {"search ''", "", 1, "corvale search: There is no text to search for."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto outcome = corvale(c.arguments, c.before);
        EXPECT_EQ(outcome.exitStatus, std::optional<int>(c.status)) << outcome;
        EXPECT_TRUE(outcome.errors.starts_with(c.message)) << outcome;
        EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), c.status == 2 ? 2 : 1) << outcome;
        EXPECT_TRUE(outcome.output.empty()) << outcome;
    }
    // A reader that stops early: a clear line, a status, and no crash on either side.
    const auto stopped = runToEnd("/bin/bash", {"-c",
                                                "\"$0\" get " + ids[0] +
                                                    " | head -c 1 >/dev/null; "
                                                    "echo \"${PIPESTATUS[0]}\"",
                                                CORVALE_APPLICATION});
    EXPECT_EQ(stopped.output, "1\n") << stopped;
    EXPECT_NE(stopped.errors.find("corvale get: standard output closed before everything was written"),
              std::string::npos)
        << stopped;

    EXPECT_EQ(previews(), before) << "nothing stored or deleted by mistake";
    EXPECT_TRUE(isRunning(application));
}

// The picker of the README: the third entry of the list goes back on the clipboard under every type
// it was copied with, byte for byte.
TEST_F(ApplicationCommandsDisplayTest, TheThirdLineOfTheListRestoresItsEntryUnderEveryType) {
    ChildProcess application = startAndWait();
    ASSERT_NO_FATAL_FAILURE(copyAndWait("the oldest copy"));
    // An owner that offers the text, HTML and a password manager's hint that is not "secret".
    auto owner = ChildProcess::spawn(CORVALE_HOSTILE_OWNER, {"record"}, ChildProcess::Output::discarded);
    ASSERT_TRUE(owner.has_value());
    ASSERT_TRUE(eventually([&] { return testing::storesPreview(historyPaths().database(), "recorded text"); }));
    ASSERT_NO_FATAL_FAILURE(copyAndWait("a later copy"));
    ASSERT_NO_FATAL_FAILURE(copyAndWait("the newest copy"));

    const auto restored =
        runToEnd("/bin/sh", {"-c", "\"$0\" list | head -n 3 | tail -n 1 | \"$0\" copy", CORVALE_APPLICATION});
    EXPECT_EQ(restored.exitStatus, std::optional<int>(0)) << restored;
    for (const auto& [target, bytes] :
         {std::pair{"UTF8_STRING", "recorded text"}, std::pair{"text/plain;charset=utf-8", "recorded text"},
          std::pair{"text/html", "<b>kept</b>"}, std::pair{"x-kde-passwordManagerHint", "public"}}) {
        EXPECT_TRUE(eventually([&] { return clipboardHolds(bytes, target); })) << target;
    }
    EXPECT_EQ(previews().size(), 4u) << "the restore kept no new entry";
    EXPECT_TRUE(isRunning(application));
}

// A command finds no running instance: the bus starts one, which answers.
TEST_F(ApplicationCommandsDisplayTest, ACommandStartsTheApplicationWhenNoneRuns) {
    // A bus that starts the build's program, with this test's environment.
    const testing::SessionBus activating({.serviceFolder = std::filesystem::path(CORVALE_BUILD_DIR) / "dbus-services"});
    ::setenv("DBUS_SESSION_BUS_ADDRESS", activating.address().c_str(), 1);
    const auto listed = corvale("list");
    EXPECT_EQ(listed.exitStatus, std::optional<int>(0)) << listed;
    EXPECT_EQ(listed.output, "");
    EXPECT_TRUE(nameHasOwner());
    copy("copied once started");
    EXPECT_TRUE(eventually([&] { return lines(corvale("list").output).size() == 1; }));
    const auto quit = runToEnd("/usr/bin/dbus-send",
                               {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.corvale.Corvale"});
    ASSERT_EQ(quit.exitStatus, std::optional<int>(0)) << quit;
    const pid_t started = std::stoi(quit.output.substr(quit.output.rfind(' ') + 1));
    ::kill(started, SIGTERM);
    EXPECT_TRUE(eventually([&] { return ::kill(started, 0) != 0; }));
}

// A caller of another user gets no answer but the refusal: the history stays as it is.
TEST_F(ApplicationCommandsDisplayTest, ACallFromAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "calling as another user needs root, to become that user";
    const testing::SessionBus shared({.serviceFolder = std::nullopt, .admitsEveryUser = true});
    ::setenv("DBUS_SESSION_BUS_ADDRESS", shared.address().c_str(), 1);
    ChildProcess application = startAndWait();
    ASSERT_NO_FATAL_FAILURE(copyAndWait("not theirs to clear"));
    const auto call =
        runToEnd("/usr/bin/setpriv",
                 {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/dbus-send", "--session",
                  "--print-reply", "--dest=org.corvale.Corvale", "/org/corvale/Corvale", "org.corvale.Corvale1.Clear"});
    EXPECT_NE(call.exitStatus, std::optional<int>(0)) << call;
    EXPECT_NE(call.errors.find("org.corvale.Corvale1.Error.AccessDenied"), std::string::npos) << call;
    const auto own = corvale("list");
    EXPECT_EQ(lines(own.output).size(), 1u) << own;
    EXPECT_EQ(previews(), std::vector<std::string>{"not theirs to clear"});
}

}  // namespace
}  // namespace corvale
