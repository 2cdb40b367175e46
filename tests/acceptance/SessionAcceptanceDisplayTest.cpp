// Corvale in each kind of desktop session, through what needs no tray: the installed program
// started as a user starts it, copies made by the session's own clients (xclip on X11, wl-copy on
// Wayland), the history read with sqlite3, and entries put back with the command line and read
// with the session's clipboard tools.
#include "CorvaleCore/runtime/Base64.h"
#include "tests/acceptance/InstalledCorvale.h"
#include "tests/application/ApplicationDisplayFixture.h"
#include "tests/support/ClipboardSession.h"
#include "tests/support/PasteTarget.h"
#include "tests/support/TestPortal.h"

#include <signal.h>

#include <sstream>
#include <thread>

namespace corvale {
namespace {

using testing::ClipboardBackendUnderTest;
using testing::eventually;
using testing::runToEnd;
using namespace std::chrono_literals;

class SessionAcceptanceDisplayTest : public testing::ApplicationDisplayFixture,
                                     public ::testing::WithParamInterface<ClipboardBackendUnderTest> {
protected:
    void SetUp() override {
        if (!testing::ClipboardSession::canRun(GetParam()))
            GTEST_SKIP() << "sway runs as another user, which needs root";
        ApplicationDisplayFixture::SetUp();
        if (HasFatalFailure()) return;
        session_.emplace(GetParam());
        program_ = testing::installedCorvale();
        ASSERT_FALSE(program_.empty());
    }

    /// The stored entries, newest first, as "kind preview" lines read with sqlite3; why not, when
    /// the history cannot be read now.
    [[nodiscard]] ::testing::AssertionResult storedEntriesAre(std::size_t count, std::vector<std::string>* entries) {
        const auto outcome =
            runToEnd("/usr/bin/sqlite3", {"-readonly", "-cmd", ".timeout 5000", historyPaths().database().string(),
                                          "SELECT id, kind, preview FROM entries ORDER BY seq DESC"});
        if (outcome.exitStatus != std::optional<int>(0)) return ::testing::AssertionFailure() << "sqlite3 " << outcome;
        std::vector<std::string> rows;
        std::istringstream lines(outcome.output);
        for (std::string line; std::getline(lines, line);)
            rows.push_back(line);
        if (rows.size() != count) return ::testing::AssertionFailure() << "the history holds " << outcome.output;
        *entries = rows;
        return ::testing::AssertionSuccess();
    }

    [[nodiscard]] ChildProcess startAndWaitForTheHistory() {
        ChildProcess application = startApplication();
        EXPECT_TRUE(eventually([&] { return ownsHistory(application); }));
        return application;
    }

    /// Copies the bytes of `file` with the session's client, which serves them until the next copy.
    void copyFileInTheSession(const std::filesystem::path& file, const std::optional<std::string>& type) {
        auto owner = ChildProcess::spawn("/bin/sh", {"-c", session_->copyFileCommand(type), file.string()});
        ASSERT_TRUE(owner.has_value()) << owner.error().message;
        owners_.push_back(std::move(*owner));
    }

    /// A look for `eventually`: whether the clipboard's `type` holds `expected`, read with the
    /// session's tool.
    [[nodiscard]] ::testing::AssertionResult pastes(const std::string& type, const std::string& expected) const {
        const auto command = session_->pasteCommand(type);
        const auto read = runToEnd(command.front(), {command.begin() + 1, command.end()});
        if (read.exitStatus == std::optional<int>(0) && read.output == expected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "reading " << type << ": " << read;
    }

    /// Asks the running program to do `arguments`, as a script does.
    [[nodiscard]] testing::ProgramOutcome command(const std::vector<std::string>& arguments) const {
        return runToEnd(program_, arguments);
    }

    static void terminate(ChildProcess& application) {
        ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
        ASSERT_TRUE(ends(application));
        EXPECT_EQ(application.waitForExit(), std::optional<int>(0));
    }

    /// Types `keys` (wtype's arguments) into the session's keyboard focus, once the quick menu had
    /// time to open there; wtype may lose the first key after it makes its keyboard, so it pauses
    /// first.
    static void typeIntoTheSession(std::vector<std::string> keys) {
        keys.insert(keys.begin(), {"-s", "300"});
        const auto typed = runToEnd("/usr/bin/wtype", keys);
        ASSERT_EQ(typed.exitStatus, std::optional<int>(0)) << typed;
    }

    /// Opens the quick menu with `open` and chooses in it with `keys`, until `target` pastes; what it
    /// pasted. Keys that come before the menu has the keyboard reach the target, where arrows and
    /// Return type nothing, so opening again is safe.
    std::optional<std::string> chooseFromTheQuickMenu(const std::function<void()>& open,
                                                      const std::vector<std::string>& keys,
                                                      testing::PasteTarget& target) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            open();
            typeIntoTheSession(keys);
            if (auto line = target.nextLine(5s)) return line;
        }
        return std::nullopt;
    }

    std::optional<testing::ClipboardSession> session_;
};

/// Skips a test of what only a Wayland session does differently.
#define SKIP_UNLESS_WAYLAND()                             \
    if (GetParam() != ClipboardBackendUnderTest::wayland) \
    GTEST_SKIP() << "on X11 the quick menu is an X11 popup; AcceptanceDisplayTest chooses from it and pastes"

TEST_P(SessionAcceptanceDisplayTest, KeepsEveryKindOfCopyAcrossARestartAndPutsEachBackByteForByte) {
    const auto documents = home_ / "Documents";
    std::filesystem::create_directories(documents);
    testing::writeFile(documents / "notes.txt", "meeting notes");
    testing::writeFile(home_ / "plain.txt", "plain text, gr\xC3\xBC\xC3\x9F");
    testing::writeFile(home_ / "page.html", "<p>Some <b>bold</b> words</p>");
    std::string png = "\x89PNG\r\n\x1A\n";
    for (int index = 0; index < 5000; ++index)
        png += static_cast<char>((index * 7919) % 251);
    testing::writeFile(home_ / "picture.png", png);
    testing::writeFile(home_ / "files.uri", "file://" + (documents / "notes.txt").string() + "\r\n");

    struct Copy {
        std::optional<std::string> type;
        std::filesystem::path file;
        std::string readAs;
    };
    // Oldest first: each copy is kept before the next is made.
    const std::vector<Copy> copies{{std::nullopt, home_ / "plain.txt", "text/plain;charset=utf-8"},
                                   {"text/html", home_ / "page.html", "text/html"},
                                   {"image/png", home_ / "picture.png", "image/png"},
                                   {"text/uri-list", home_ / "files.uri", "text/uri-list"}};

    ChildProcess first = startAndWaitForTheHistory();
    std::vector<std::string> entries;
    for (std::size_t index = 0; index < copies.size(); ++index) {
        SCOPED_TRACE(copies[index].readAs);
        ASSERT_NO_FATAL_FAILURE(copyFileInTheSession(copies[index].file, copies[index].type));
        ASSERT_TRUE(eventually([&] { return storedEntriesAre(index + 1, &entries); }));
    }

    // A password manager's copy is not kept while sensitive content is not persisted.
    auto password = ChildProcess::spawn(
        CORVALE_PASTEBOARD_PEER,
        {"serve", "CLIPBOARD", "public.utf8-plain-text", "vault password 9XQ2", "org.nspasteboard.ConcealedType", ""});
    ASSERT_TRUE(password.has_value()) << password.error().message;
    owners_.push_back(std::move(*password));
    ASSERT_TRUE(eventually([&] { return pastes("x-kde-passwordManagerHint", "secret"); }));
    testing::writeFile(home_ / "after.txt", "copied after the password");
    ASSERT_NO_FATAL_FAILURE(copyFileInTheSession(home_ / "after.txt", std::nullopt));
    ASSERT_TRUE(eventually([&] { return storedEntriesAre(copies.size() + 1, &entries); }));
    EXPECT_EQ(testing::filesContaining(historyPaths().base, "vault password 9XQ2"), std::vector<std::string>{});

    ASSERT_NO_FATAL_FAILURE(terminate(first));
    const std::vector<std::string> before = entries;
    ChildProcess second = startAndWaitForTheHistory();
    ASSERT_TRUE(eventually([&] { return storedEntriesAre(before.size(), &entries); }));
    EXPECT_EQ(entries, before);

    // Each entry put back with the command line comes out of the clipboard as it was copied.
    for (std::size_t index = 0; index < copies.size(); ++index) {
        const Copy& made = copies[index];
        SCOPED_TRACE(made.readAs);
        const std::string& row = entries[entries.size() - 1 - index];
        const std::string id = row.substr(0, row.find('|'));
        const auto copied = command({"copy", id});
        ASSERT_EQ(copied.exitStatus, std::optional<int>(0)) << copied;
        EXPECT_TRUE(eventually([&] { return pastes(made.readAs, testing::readFile(made.file)); }));
    }
    ASSERT_NO_FATAL_FAILURE(terminate(second));
    // No tray runs in this session, and the log says how to reach the history without one.
    EXPECT_NE(testing::readFile(applicationLogs_.front()).find("'corvale menu'"), std::string::npos)
        << testing::readFile(applicationLogs_.front());
}

// On sway: `corvale menu` opens the quick menu over the desktop with the keyboard; Down and Return
// choose the older entry, which is pasted into the Wayland application in front.
TEST_P(SessionAcceptanceDisplayTest, TheQuickMenuTakesTheKeyboardAndPastesTheChoiceIntoTheApplicationInFront) {
    SKIP_UNLESS_WAYLAND();
    writePreferences(R"({"immediatelyPasteFromGlobalMenu": true})");
    ChildProcess application = startAndWaitForTheHistory();
    std::vector<std::string> entries;
    for (const std::string text : {"the older copy", "the newest copy"}) {
        testing::writeFile(home_ / "copy.txt", text);
        ASSERT_NO_FATAL_FAILURE(copyFileInTheSession(home_ / "copy.txt", std::nullopt));
        ASSERT_TRUE(eventually([&] { return storedEntriesAre(text == "the older copy" ? 1 : 2, &entries); }));
    }
    auto target = testing::PasteTarget::start(CORVALE_WAYLAND_PASTE_TARGET);
    ASSERT_TRUE(target);

    const auto pasted = chooseFromTheQuickMenu([&] { ASSERT_EQ(command({"menu"}).exitStatus, std::optional<int>(0)); },
                                               {"-k", "Down", "-k", "Down", "-k", "Return"}, *target);
    EXPECT_EQ(pasted, std::optional<std::string>("pasted the older copy"));
    EXPECT_TRUE(eventually([&] { return pastes("text/plain;charset=utf-8", "the older copy"); }));
    ASSERT_NO_FATAL_FAILURE(terminate(application));
}

// The desktop's global-shortcuts portal binds the menu shortcut; its activation opens the quick
// menu, and Return pastes the newest entry.
TEST_P(SessionAcceptanceDisplayTest, TheMenuShortcutThroughTheDesktopPortalOpensTheQuickMenu) {
    SKIP_UNLESS_WAYLAND();
    auto portal = testing::TestPortal::start(CORVALE_TEST_PORTAL, bus_.address());
    ASSERT_TRUE(portal);
    writePreferences(R"({"immediatelyPasteFromGlobalMenu": true})");
    ChildProcess application = startAndWaitForTheHistory();
    // The menu's shortcut, then both: each change binds the set anew.
    std::optional<std::string> bound;
    for (int line = 0; line < 4 && !(bound && bound->find("paste-previous=") != std::string::npos); ++line)
        bound = portal->nextLine(10s);
    ASSERT_TRUE(bound && bound->find("menu=SHIFT+LOGO+v") != std::string::npos) << bound.value_or("nothing bound");
    testing::writeFile(home_ / "copy.txt", "copied before the shortcut");
    ASSERT_NO_FATAL_FAILURE(copyFileInTheSession(home_ / "copy.txt", std::nullopt));
    std::vector<std::string> entries;
    ASSERT_TRUE(eventually([&] { return storedEntriesAre(1, &entries); }));
    auto target = testing::PasteTarget::start(CORVALE_WAYLAND_PASTE_TARGET);
    ASSERT_TRUE(target);

    const auto pasted =
        chooseFromTheQuickMenu([&] { portal->send("activate menu"); }, {"-k", "Down", "-k", "Return"}, *target);
    EXPECT_EQ(pasted, std::optional<std::string>("pasted copied before the shortcut"));
    ASSERT_NO_FATAL_FAILURE(terminate(application));
}

// sway lists its windows: while an ignored Wayland application is in front, its copy is not kept.
TEST_P(SessionAcceptanceDisplayTest, AnIgnoredApplicationInFrontKeepsItsCopyOut) {
    SKIP_UNLESS_WAYLAND();
    const std::string rules =
        R"([{"bundleIdentifier":"wayland-paste-target","name":"Target","condition":"foreground"}])";
    writePreferences(R"({"ignoredApplications": {"base64": ")" +
                     base64Encode(ByteView(reinterpret_cast<const std::uint8_t*>(rules.data()), rules.size())) +
                     R"("}})");
    ChildProcess application = startAndWaitForTheHistory();
    testing::writeFile(home_ / "before.txt", "copied before");
    ASSERT_NO_FATAL_FAILURE(copyFileInTheSession(home_ / "before.txt", std::nullopt));
    std::vector<std::string> entries;
    ASSERT_TRUE(eventually([&] { return storedEntriesAre(1, &entries); }));

    {
        auto target = testing::PasteTarget::start(CORVALE_WAYLAND_PASTE_TARGET);
        ASSERT_TRUE(target);
        testing::writeFile(home_ / "secret.txt", "copied while the target is in front 7TQZ");
        ASSERT_NO_FATAL_FAILURE(copyFileInTheSession(home_ / "secret.txt", std::nullopt));
        ASSERT_TRUE(
            eventually([&] { return pastes("text/plain;charset=utf-8", "copied while the target is in front 7TQZ"); }));
        // Time for the application to notice the copy, which it must pass over.
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(storedEntriesAre(1, &entries));
    }
    // Once it has gone, copies are kept again.
    testing::writeFile(home_ / "after.txt", "copied after the target closed");
    ASSERT_NO_FATAL_FAILURE(copyFileInTheSession(home_ / "after.txt", std::nullopt));
    ASSERT_TRUE(eventually([&] { return storedEntriesAre(2, &entries); }));
    EXPECT_EQ(testing::filesContaining(historyPaths().base, "7TQZ"), std::vector<std::string>{});
    ASSERT_NO_FATAL_FAILURE(terminate(application));
}

INSTANTIATE_TEST_SUITE_P(EachDisplay, SessionAcceptanceDisplayTest,
                         ::testing::Values(ClipboardBackendUnderTest::x11, ClipboardBackendUnderTest::wayland),
                         testing::backendName);

}  // namespace
}  // namespace corvale
