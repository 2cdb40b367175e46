/*
 * Checks the reading and writing of desktop entries with tables that pair an input with its exact
 * result. Parsing is tried on malformed files, on translated names and on a file large enough to
 * show whether its cost grows faster than its length. The writing helpers are checked twice, by
 * comparing their output and by parsing it back, so the escape rules of both sides have to change
 * together.
 */
#include "CorvaleCore/platform/xdg/DesktopEntry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace corvale {
namespace {

// `expected` is empty when the text must yield no entry at all, as opposed to an entry with empty
// fields.
struct ParseCase {
    std::string name;
    std::string text;
    std::optional<DesktopEntry> expected;
};

// Fields not set here keep their defaults, and whole entries are compared, so a parser that filled
// in a stray field would fail too. The id is the one the tests pass to `parseDesktopEntry`.
DesktopEntry entry(std::string name, std::string exec, std::string wmClass = {}) {
    return {.id = "app", .name = std::move(name), .exec = std::move(exec), .startupWMClass = std::move(wmClass)};
}

TEST(DesktopEntryTest, ParsesTheMainGroupRobustly) {
    // The C++ literals add a level of escaping: the escapes case holds `Two\sWords\\` in the file
    // and reads as `Two Words\`. An entry that is not hidden needs the type Application and a
    // name, and an unusable line is skipped without ending the group. The binary case passes its
    // length, 8, which takes in the closing NUL, because the leading NUL would otherwise end the
    // string at once.
    const std::vector<ParseCase> cases = {
        {"plain", "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %F\nStartupWMClass=Ed\n",
         entry("Editor", "editor %F", "Ed")},
        {"blanks, comments, CRLF and localised keys",
         "# comment\r\n\r\n[Desktop Entry]\r\nName[de]=Bearbeiter\r\nType = Application\r\nName = Editor "
         "\r\nExec=editor\r\n",
         entry("Editor", "editor")},
        {"other groups ignored",
         "[Desktop Action new]\nName=New\nExec=other\n[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n"
         "[Desktop Action x]\nExec=third\n",
         entry("Editor", "editor")},
        {"first of repeated keys wins", "[Desktop Entry]\nType=Application\nName=A\nName=B\nExec=a\nExec=b\n",
         entry("A", "a")},
        {"escapes", "[Desktop Entry]\nType=Application\nName=Two\\sWords\\\\\nExec=prog\n",
         entry("Two Words\\", "prog")},
        {"bad lines ignored", "[Desktop Entry]\ngarbage\n=novalue\nType=Application\n[broken\nName=Editor\n\xff\xfe\n",
         entry("Editor", "")},
        {"flags", "[Desktop Entry]\nType=Application\nName=E\nNoDisplay=true\nTryExec=e\n",
         DesktopEntry{.id = "app", .name = "E", .tryExec = "e", .noDisplay = true}},
        {"hidden needs no name", "[Desktop Entry]\nHidden=true\n", DesktopEntry{.id = "app", .hidden = true}},
        {"autostart turned off", "[Desktop Entry]\nType=Application\nName=E\nX-GNOME-Autostart-enabled=false\n",
         DesktopEntry{.id = "app", .name = "E", .autostartEnabled = false}},
        {"autostart left on", "[Desktop Entry]\nType=Application\nName=E\nX-GNOME-Autostart-enabled=true\n",
         DesktopEntry{.id = "app", .name = "E"}},
        {"icon", "[Desktop Entry]\nType=Application\nName=E\nIcon=org.example.E\nIcon[de]=other\n",
         DesktopEntry{.id = "app", .name = "E", .icon = "org.example.E"}},
        {"link entries are not applications", "[Desktop Entry]\nType=Link\nName=Site\nURL=x\n", std::nullopt},
        {"no name", "[Desktop Entry]\nType=Application\nExec=x\n", std::nullopt},
        {"no main group", "[Other]\nType=Application\nName=E\n", std::nullopt},
        {"empty file", "", std::nullopt},
        {"binary junk", std::string("\0\1\2[\n=\n", 8), std::nullopt},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(parseDesktopEntry(c.text, "app"), c.expected) << c.name;
    }
}

TEST(DesktopEntryTest, TheNameIsTheTranslationThatBestFitsTheMessagesLocale) {
    const std::string translated =
        "[Desktop Entry]\nType=Application\nExec=e\nName=Editor\nName[de]=Bearbeiter\n"
        "Name[de_AT]=Editor (AT)\nName[de@euro]=Editor (euro)\n"
        "Name[de_AT@euro]=Editor (AT, euro)\nName[fr]=\nName[pt]=\xff\n"
        "Name[sv]=Redigerare\nName[sv]=Second\n";
    // The character set plays no part in the match, which goes from the full locale down to the
    // bare language. `de_DE.UTF-8@euro` has no translation for its country and so takes `de@euro`;
    // `de_CH.UTF-8` falls back to `de`, and `ja_JP.UTF-8` to the plain name.
    const struct {
        std::string_view locale;
        std::string expected;
    } cases[] = {
        {"", "Editor"},
        {"C", "Editor"},
        {"C.UTF-8", "Editor"},
        {"POSIX", "Editor"},
        {"de_AT.UTF-8@euro", "Editor (AT, euro)"},
        {"de_AT.UTF-8", "Editor (AT)"},
        {"de_DE.UTF-8@euro", "Editor (euro)"},
        {"de_CH.UTF-8", "Bearbeiter"},
        {"de", "Bearbeiter"},
        {"fr_FR.UTF-8", "Editor"},      // an empty translation is none
        {"pt_BR.UTF-8", "Editor"},      // nor is one that is not UTF-8
        {"sv_SE.UTF-8", "Redigerare"},  // the first of repeated keys counts
        {"ja_JP.UTF-8", "Editor"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseDesktopEntry(translated, "app", c.locale);
        ASSERT_TRUE(parsed.has_value()) << c.locale;
        EXPECT_EQ(parsed->name, c.expected) << c.locale;
    }
    // A translation does not stand in for the plain name an application entry needs.
    EXPECT_EQ(parseDesktopEntry("[Desktop Entry]\nType=Application\nName[de]=Bearbeiter\n", "app", "de_DE.UTF-8"),
              std::nullopt);
}

// The processor time this thread has used, which other work on a shared machine does not inflate.
std::chrono::duration<double> threadProcessorTime() {
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    // The sum is converted to fractional seconds, so 1 s and 500,000,000 ns give 1.5.
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

TEST(DesktopEntryTest, ParsesAFileWithManyKeysInLinearTime) {
    // Under the 1 MB limit of the catalogue: 80,000 distinct keys, the keys that matter after them,
    // and a repeat of one of those that must still lose to the first.
    std::string text = "[Desktop Entry]\n";
    for (int key = 0; key < 80'000; ++key)
        text += "K" + std::to_string(key) + "=v\n";
    text += "Type=Application\nName=Last\nExec=last\nName=Repeated\n";
    // The text is about 709,000 bytes long, most of it from the 70,000 five-digit keys at 9 bytes
    // each.
    ASSERT_LT(text.size(), 1'000'000u);

    const auto before = threadProcessorTime();
    const std::optional<DesktopEntry> parsed = parseDesktopEntry(text, "app");
    // Both readings belong on the thread that parses, since the clock counts that thread alone.
    const auto spent = threadProcessorTime() - before;

    EXPECT_EQ(parsed, entry("Last", "last"));
    // A linear parse takes milliseconds; comparing every key with every earlier one took seconds.
    EXPECT_LT(spent.count(), 2.0) << "parsing 80,000 keys took " << spent.count() << " s of processor time";
}

TEST(DesktopEntryTest, ExecArgumentsAndProgram) {
    struct Case {
        std::string exec;
        std::vector<std::string> arguments;
        std::optional<std::string> program;
    };
    // Field codes such as `%f` vanish and `%%` becomes `%`, within quotes too. To find the
    // program, a leading `env` is passed over with its options and assignments, so `env A=1` has
    // two arguments but no program. An unclosed quote yields no arguments instead of a partial
    // list.
    const std::vector<Case> cases = {
        {"keepassxc %f", {"keepassxc"}, "keepassxc"},
        {"/usr/bin/gimp-2.10 %U", {"/usr/bin/gimp-2.10"}, "/usr/bin/gimp-2.10"},
        {"\"/opt/My App/run\" --flag %%x", {"/opt/My App/run", "--flag", "%x"}, "/opt/My App/run"},
        {"\"quoted \\\"inner\\\" \\$HOME\" x", {"quoted \"inner\" $HOME", "x"}, "quoted \"inner\" $HOME"},
        {"\"/opt/100%% sure/run\"", {"/opt/100% sure/run"}, "/opt/100% sure/run"},
        {"env GDK_BACKEND=x11 LANG=C firefox %u", {"env", "GDK_BACKEND=x11", "LANG=C", "firefox"}, "firefox"},
        {"/usr/bin/env -i A=1 /opt/app/bin/app", {"/usr/bin/env", "-i", "A=1", "/opt/app/bin/app"}, "/opt/app/bin/app"},
        {"  spaced\t out  ", {"spaced", "out"}, "spaced"},
        {"%U", {}, std::nullopt},
        {"env A=1", {"env", "A=1"}, std::nullopt},
        {"\"unclosed quote", {}, std::nullopt},
        {"", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(execArguments(c.exec), c.arguments) << c.exec;
        EXPECT_EQ(execProgram(c.exec), c.program) << c.exec;
    }
}

TEST(DesktopEntryTest, ExecArgumentsAreQuotedAndEscapedForEveryCharacterThatMatters) {
    struct Case {
        std::string argument;
        std::string quoted;     // the Exec argument
        std::string valueText;  // as written in the file
    };
    // Two layers of escaping are kept apart. The Exec layer adds the outer quotes, puts a
    // backslash before double quotes, backquotes, dollar signs and backslashes, and doubles `%`.
    // The file layer then doubles every backslash and spells tabs and newlines as `\t` and `\n`.
    // One backslash in the argument thus becomes two in `quoted` and four in `valueText`.
    const std::vector<Case> cases = {
        {"/usr/bin/corvale", "\"/usr/bin/corvale\"", "\"/usr/bin/corvale\""},
        {"/opt/My App/corvale", "\"/opt/My App/corvale\"", "\"/opt/My App/corvale\""},
        {"/it's \"here\"", "\"/it's \\\"here\\\"\"", "\"/it's \\\\\"here\\\\\"\""},
        {"/$HOME/`id`", "\"/\\$HOME/\\`id\\`\"", "\"/\\\\$HOME/\\\\`id\\\\`\""},
        {"/back\\slash", "\"/back\\\\slash\"", "\"/back\\\\\\\\slash\""},
        {"/100% %U", "\"/100%% %%U\"", "\"/100%% %%U\""},
        {"/a\tb\nc", "\"/a\tb\nc\"", "\"/a\\tb\\nc\""},
        {"/jos\u00e9", "\"/jos\u00e9\"", "\"/jos\u00e9\""},
    };
    for (const Case& c : cases) {
        const std::string quoted = quotedExecArgument(c.argument);
        EXPECT_EQ(quoted, c.quoted) << c.argument;
        const std::optional<std::string> valueText = escapedStringValue(quoted);
        EXPECT_EQ(valueText, c.valueText) << c.argument;
        // Read back as a reader does, the argument is whole again.
        const auto parsed = parseDesktopEntry(
            "[Desktop Entry]\nType=Application\nName=N\nExec=" + valueText.value_or("") + " --flag\n", "app");
        ASSERT_TRUE(parsed) << c.argument;
        // Reading undoes the layers in reverse: `parseDesktopEntry` removes the file's escapes,
        // then `execArguments` the quoting. `--flag` arriving as a word of its own shows that the
        // closing quote ended the argument.
        EXPECT_EQ(execArguments(parsed->exec), (std::vector<std::string>{c.argument, "--flag"})) << c.argument;
    }
}

TEST(DesktopEntryTest, StringValuesKeepTheirBlanksAndRefuseWhatAFileCannotHold) {
    struct Case {
        std::string value;
        std::optional<std::string> escaped;
    };
    // Blanks at both ends are written as `\s` because the reader trims around a value; the one
    // inside stays as it is. The bell, the delete character and text that is not UTF-8 make the
    // whole value fail, so nothing is dropped silently.
    const std::vector<Case> cases = {
        {"plain", "plain"},       {" both ends ", "\\sboth ends\\s"}, {"a\\b\rc", "a\\\\b\\rc"},
        {"bell\a", std::nullopt}, {"delete\x7f", std::nullopt},       {"not utf-8 \xff", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapedStringValue(c.value), c.escaped) << c.value;
        // A refused value has no file form to read back.
        if (!c.escaped) continue;
        const auto parsed = parseDesktopEntry("[Desktop Entry]\nType=Application\nName=" + *c.escaped + "\n", "app");
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->name, c.value);
    }
}

}  // namespace
}  // namespace corvale
