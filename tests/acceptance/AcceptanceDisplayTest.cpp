// Corvale as a user meets it: the installed program on a desktop with a window manager and a tray,
// driven only through what a user has (copies made by other clients, the mouse and the keys through
// xdotool, the clipboard read with xclip, the history folder read with sqlite3).
#include "tests/acceptance/InstalledCorvale.h"
#include "tests/application/ApplicationTrayFixture.h"
#include "tests/support/ApplicationWindow.h"
#include "tests/support/PasteTarget.h"

#include <QImage>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace corvale {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::runToEnd;

class AcceptanceDisplayTest : public testing::ApplicationTrayFixture {
protected:
    void SetUp() override {
        ApplicationTrayFixture::SetUp();
        if (HasFatalFailure()) return;
        program_ = testing::installedCorvale();
        ASSERT_FALSE(program_.empty());
    }

    /// The lines that `query` gives on the history database, read with the sqlite3 program as a user
    /// would, or why they cannot be read now (the program's exit and errors).
    [[nodiscard]] testing::StoredValue<std::vector<std::string>> queryHistory(const std::string& query) const {
        // Waits while the application writes, as it holds the database for the length of a commit.
        const auto outcome = runToEnd(
            "/usr/bin/sqlite3", {"-readonly", "-cmd", ".timeout 5000", historyPaths().database().string(), query});
        if (outcome.exitStatus != std::optional<int>(0) || !outcome.errors.empty()) {
            std::ostringstream reason;
            reason << "sqlite3 " << outcome;
            return tl::unexpected(reason.str());
        }
        std::vector<std::string> rows;
        std::istringstream lines(outcome.output);
        for (std::string line; std::getline(lines, line);)
            rows.push_back(line);
        return rows;
    }

    /// The same where the test expects the history to be readable: a failed reading fails the test.
    [[nodiscard]] std::vector<std::string> historyRows(const std::string& query) const {
        auto rows = queryHistory(query);
        EXPECT_TRUE(rows.has_value()) << rows.error();
        return rows.value_or(std::vector<std::string>{});
    }

    static constexpr const char* previewsNewestFirst = "SELECT preview FROM entries ORDER BY seq DESC";

    /// The previews of the stored entries, newest first.
    [[nodiscard]] std::vector<std::string> storedPreviews() const { return historyRows(previewsNewestFirst); }

    /// A look at the stored previews for `eventually`: whether `condition` holds of them, or why not
    /// yet.
    [[nodiscard]] ::testing::AssertionResult storedPreviewsAre(
        const std::function<bool(const std::vector<std::string>&)>& condition) const {
        const auto previews = queryHistory(previewsNewestFirst);
        if (!previews) return ::testing::AssertionFailure() << previews.error();
        if (condition(*previews)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the history holds " << ::testing::PrintToString(*previews);
    }

    /// Starts the program and waits until it keeps its history: it holds the history's lock and its
    /// database answers (the lock comes first, the database a moment later).
    [[nodiscard]] ChildProcess startAndWaitForTheHistory() {
        ChildProcess application = startApplication();
        EXPECT_TRUE(eventually([&] { return ownsHistory(application); }));
        EXPECT_TRUE(eventually([&] { return storedPreviewsAre([](const auto&) { return true; }); }));
        return application;
    }

    /// Copies `text` and waits until the history holds one entry more.
    void copyAndWaitForTheHistory(const std::string& text) {
        const std::size_t before = storedPreviews().size();
        copy(text);
        ASSERT_TRUE(eventually(
            [&] { return storedPreviewsAre([&](const auto& previews) { return previews.size() > before; }); }));
    }

    /// Starts an application window that takes pastes, presses the paste shortcut with it in front,
    /// and returns what the window received; nothing when no paste arrived.
    static std::optional<std::string> pasteWithTheShortcut() {
        auto target = testing::PasteTarget::start(CORVALE_PASTE_TARGET);
        EXPECT_TRUE(target.has_value()) << "the window that takes pastes did not start";
        if (!target) return std::nullopt;
        // The shortcut does nothing until the application has registered it: the user presses it again.
        std::optional<std::string> pasted;
        for (int attempt = 0; attempt < 5 && !pasted; ++attempt) {
            xdotool({"key", "ctrl+super+v"});
            pasted = target->nextLine(2000ms);
        }
        return pasted;
    }

    /// Chooses the status menu's last row, "Quit" (Up from no row reaches it), and waits for the
    /// program to end.
    void quitFromTheMenu(ChildProcess& application) {
        ASSERT_NO_FATAL_FAILURE(openStatusMenu(application.pid()));
        xdotool({"key", "Up", "Return"});
        ASSERT_TRUE(ends(application));
        EXPECT_EQ(application.waitForExit(), std::optional<int>(0));
    }

    /// The window named `name` once it shows: its place on the screen, inside the window manager's
    /// frame.
    static std::optional<testing::ScreenRectangle> shownWindow(const std::string& name) {
        std::string window;
        if (!eventually([&] {
                const auto search =
                    runToEnd("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^" + name + "$"});
                window = search.output.substr(0, search.output.find('\n'));
                return !window.empty();
            }))
            return std::nullopt;
        const std::string info = runToEnd("/usr/bin/xwininfo", {"-id", window}).output;
        const auto field = [&](const std::string& label) {
            const auto at = info.find(label + ":");
            return at == std::string::npos ? -1 : std::stoi(info.substr(at + label.size() + 1));
        };
        return testing::ScreenRectangle{field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                                        field("Height")};
    }

    /// Clicks at `x`, `y` from the upper left corner of `window`.
    static void clickIn(const testing::ScreenRectangle& window, int x, int y) {
        xdotool({"mousemove", std::to_string(window.x + x), std::to_string(window.y + y), "click", "1"});
    }
};

TEST_F(AcceptanceDisplayTest, EveryKindOfCopyIsInTheTrayMenuAndComesBackAsItWasCopied) {
    ChildProcess application = startAndWaitForTheHistory();

    const auto documents = home_ / "Documents";
    std::filesystem::create_directories(documents);
    std::ofstream(documents / "notes.txt") << "meeting notes";
    std::ofstream(documents / "report.pdf") << "%PDF-1.4 quarterly figures";
    QImage picture(64, 40, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString((home_ / "picture.png").string()), "PNG"));
    std::ofstream(home_ / "page.html") << "<p>Some <b>bold</b> words</p>";
    std::ofstream(home_ / "files.uri") << "file://" << (documents / "notes.txt").string() << "\r\nfile://"
                                       << (documents / "report.pdf").string() << "\r\n";

    // Oldest first: each copy is kept before the next is made.
    struct Copy {
        std::string target;
        std::filesystem::path file;
    };
    const std::vector<Copy> copies{{"UTF8_STRING", home_ / "plain.txt"},
                                   {"text/html", home_ / "page.html"},
                                   {"image/png", home_ / "picture.png"},
                                   {"text/uri-list", home_ / "files.uri"}};
    std::ofstream(home_ / "plain.txt") << "plain text from another client";
    for (const Copy& made : copies) {
        SCOPED_TRACE(made.target);
        const std::size_t before = storedPreviews().size();
        ASSERT_NO_FATAL_FAILURE(copyFile(made.file, made.target));
        ASSERT_TRUE(eventually(
            [&] { return storedPreviewsAre([&](const auto& previews) { return previews.size() == before + 1; }); }));
    }

    // Row n of the menu's history is the n-th newest copy; choosing it serves it as it was copied.
    for (int row = 1; row <= static_cast<int>(copies.size()); ++row) {
        const Copy& made = copies[copies.size() - static_cast<std::size_t>(row)];
        SCOPED_TRACE(made.target);
        ASSERT_NO_FATAL_FAILURE(chooseHistoryRow(application.pid(), row));
        EXPECT_TRUE(eventually([&] { return clipboardHolds(testing::readFile(made.file), made.target); }));
    }
    quitFromTheMenu(application);
}

TEST_F(AcceptanceDisplayTest, ThePasteShortcutPastesThePreviousCopyIntoTheApplicationInFront) {
    writePreferences(R"({"immediatelyPasteFromGlobalMenu": true})");
    ChildProcess application = startAndWaitForTheHistory();
    ASSERT_NO_FATAL_FAILURE(copyAndWaitForTheHistory("the copy before"));
    ASSERT_NO_FATAL_FAILURE(copyAndWaitForTheHistory("the latest copy"));

    EXPECT_EQ(pasteWithTheShortcut(), std::optional<std::string>("pasted the copy before"));
    quitFromTheMenu(application);
}

// The application knows its own writes: neither a restore from the menu nor a paste with the
// shortcut starts the capture helper to read back what it wrote. A copy made afterwards is read
// once; as the monitor takes the changes in order, it also shows that nothing was left to start.
TEST_F(AcceptanceDisplayTest, ARestoreAndAPasteStartNoCaptureHelper) {
    writePreferences(R"({"immediatelyPasteFromGlobalMenu": true})");
    const auto starts = home_ / "capture-helper-starts";
    testing::countCaptureHelperStarts(program_, starts);
    const auto helperStarts = [&] {
        std::ifstream log(starts);
        return std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n');
    };
    ChildProcess application = startAndWaitForTheHistory();
    ASSERT_NO_FATAL_FAILURE(copyAndWaitForTheHistory("the copy before"));
    ASSERT_NO_FATAL_FAILURE(copyAndWaitForTheHistory("the latest copy"));
    const auto before = helperStarts();
    ASSERT_GE(before, 2) << "the copies were read through the counted helper";

    ASSERT_NO_FATAL_FAILURE(chooseHistoryRow(application.pid(), 2));
    ASSERT_TRUE(eventually([&] { return clipboardHolds("the copy before"); }));
    ASSERT_TRUE(pasteWithTheShortcut().has_value()) << "the paste shortcut pasted nothing";
    EXPECT_EQ(helperStarts(), before) << "a restore or a paste read the clipboard back";

    ASSERT_NO_FATAL_FAILURE(copyAndWaitForTheHistory("a copy after the paste"));
    EXPECT_EQ(helperStarts(), before + 1);
    quitFromTheMenu(application);
}

TEST_F(AcceptanceDisplayTest, QuittingFromTheMenuAndStartingAgainKeepsTheHistory) {
    ChildProcess first = startAndWaitForTheHistory();
    ASSERT_NO_FATAL_FAILURE(copyAndWaitForTheHistory("kept across the restart"));
    ASSERT_NO_FATAL_FAILURE(copyAndWaitForTheHistory("the newest before the restart"));
    const std::vector<std::string> before = storedPreviews();
    quitFromTheMenu(first);

    ChildProcess second = startAndWaitForTheHistory();
    EXPECT_EQ(storedPreviews(), before);
    // A copy kept after the restart lands on top of the loaded history.
    ASSERT_NO_FATAL_FAILURE(copyAndWaitForTheHistory("after the restart"));
    ASSERT_NO_FATAL_FAILURE(chooseHistoryRow(second.pid(), 3));
    EXPECT_TRUE(eventually([&] { return clipboardHolds("kept across the restart"); }));
    quitFromTheMenu(second);
    // With a tray, the log has no word of reaching Corvale without one.
    for (const auto& log : applicationLogs_)
        EXPECT_EQ(testing::readFile(log).find("'corvale menu'"), std::string::npos) << testing::readFile(log);
}

TEST_F(AcceptanceDisplayTest, AKillDuringAStreamOfCopiesLeavesAHistoryThatLoadsWithEveryCommittedEntry) {
    ChildProcess application = startAndWaitForTheHistory();
    std::vector<std::string> committedBeforeTheKill;
    for (int index = 0; index < 30; ++index) {
        const std::string text = "streamed copy " + std::to_string(index);
        copy(text);
        if (index == 15) {
            // Once this copy is kept the kill comes, while the copies go on.
            ASSERT_TRUE(eventually([&] {
                return storedPreviewsAre(
                    [&](const auto& previews) { return !previews.empty() && previews.front() == text; });
            }));
            committedBeforeTheKill = storedPreviews();
            ASSERT_EQ(::kill(application.pid(), SIGKILL), 0);
        }
    }
    ASSERT_TRUE(ends(application));
    EXPECT_EQ(application.waitForExit(), std::nullopt);  // ended by the signal

    EXPECT_EQ(historyRows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    const std::vector<std::string> afterTheKill = storedPreviews();
    for (const std::string& text : committedBeforeTheKill)
        EXPECT_NE(std::find(afterTheKill.begin(), afterTheKill.end(), text), afterTheKill.end()) << text;

    // The next start loads that history: its menu lists it, and new copies go on top of it.
    ChildProcess next = startAndWaitForTheHistory();
    ASSERT_NO_FATAL_FAILURE(copyAndWaitForTheHistory("after the kill"));
    std::vector<std::string> expected = afterTheKill;
    expected.insert(expected.begin(), "after the kill");
    EXPECT_EQ(storedPreviews(), expected);
    ASSERT_NO_FATAL_FAILURE(chooseHistoryRow(next.pid(), 2));
    EXPECT_TRUE(eventually([&] { return clipboardHolds(afterTheKill.front()); }));
    quitFromTheMenu(next);
}

TEST_F(AcceptanceDisplayTest, AnApplicationIgnoredInThePreferencesKeepsItsCopiesOutOfTheHistory) {
    // An installed application, as the preferences' chooser lists it.
    const auto applications = home_ / "data" / "applications";
    std::filesystem::create_directories(applications);
    std::ofstream(applications / "org.corvale.tests.Vault.desktop")
        << "[Desktop Entry]\nType=Application\nName=Vault\nExec=true\n";
    ChildProcess application = startAndWaitForTheHistory();
    ASSERT_NO_FATAL_FAILURE(copyAndWaitForTheHistory("copied before"));

    // The status menu's "Preferences…" row, then the exclusions tab and its button that adds an
    // application; the chooser finds it by its name.
    ASSERT_NO_FATAL_FAILURE(openStatusMenu(application.pid()));
    xdotool({"key", "Down", "Down", "Down", "Return"});
    const auto preferences = shownWindow("Corvale Preferences");
    ASSERT_TRUE(preferences.has_value());
    clickIn(*preferences, 158, 38);
    // The window fits itself to the exclusions page, whose button sits at its bottom.
    std::optional<testing::ScreenRectangle> fitted;
    ASSERT_TRUE(eventually([&] {
        fitted = shownWindow("Corvale Preferences");
        return fitted && fitted->height != preferences->height;
    }));
    clickIn(*fitted, 87, fitted->height - 33);
    ASSERT_TRUE(shownWindow("Choose Applications to Ignore").has_value());
    xdotool({"type", "--delay", "30", "Vault"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(eventually([&] {
        return runToEnd("/usr/bin/xdotool", {"getactivewindow", "getwindowname"}).output == "Corvale Preferences\n";
    }));
    // Done with the preferences: the user closes them through the window manager.
    xdotool({"key", "alt+F4"});
    ASSERT_TRUE(eventually([] {
        return runToEnd("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^Corvale Preferences$"})
            .output.empty();
    }));

    // While the application is in front, a copy does not reach the history; the copy before it stays.
    testing::ApplicationWindow vault("vault", "Vault", "org.corvale.tests.Vault");
    ASSERT_TRUE(vault.isOpen());
    // In front once the window manager says so, as the user sees it.
    ASSERT_TRUE(eventually(
        [&] { return runToEnd("/usr/bin/xdotool", {"getactivewindow"}).output == std::to_string(vault.id()) + "\n"; }));
    copy("copied in the vault 5RTW");
    // Time for the application to notice the copy, which it must pass over.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(storedPreviews(), std::vector<std::string>{"copied before"});
    quitFromTheMenu(application);
}

}  // namespace
}  // namespace corvale
