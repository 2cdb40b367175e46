// Corvale in each kind of desktop session, through what needs no tray: the installed program
// started as a user starts it, copies made by the session's own clients (xclip on X11, wl-copy on
// Wayland), the history read with sqlite3, and entries put back with the command line and read
// with the session's clipboard tools.
#include "tests/acceptance/InstalledCorvale.h"
#include "tests/application/ApplicationDisplayFixture.h"
#include "tests/support/ClipboardSession.h"

#include <signal.h>

#include <sstream>

namespace corvale {
namespace {

using testing::ClipboardBackendUnderTest;
using testing::eventually;
using testing::runToEnd;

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

    std::optional<testing::ClipboardSession> session_;
};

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

INSTANTIATE_TEST_SUITE_P(EachDisplay, SessionAcceptanceDisplayTest,
                         ::testing::Values(ClipboardBackendUnderTest::x11, ClipboardBackendUnderTest::wayland),
                         testing::backendName);

}  // namespace
}  // namespace corvale
