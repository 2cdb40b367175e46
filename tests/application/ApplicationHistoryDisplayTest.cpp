// Copies made by another client end up in the running application's history, and a termination
// signal in the middle of a stream of copies ends the application without losing what it kept.
#include "tests/application/ApplicationDisplayFixture.h"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace corvale {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::runToEnd;

class ApplicationHistoryDisplayTest : public testing::ApplicationDisplayFixture {
protected:
    [[nodiscard]] testing::StoredValue<std::vector<std::string>> storedPreviews() const {
        return testing::storedPreviews(historyPaths().database());
    }

    [[nodiscard]] ::testing::AssertionResult storedPreviewsContain(const std::string& text) const {
        return testing::storesPreview(historyPaths().database(), text);
    }

    /// Whether `part` appears in `whole` in the same order, not necessarily next to each other.
    static bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
        auto next = whole.begin();
        for (const auto& element : part) {
            next = std::find(next, whole.end(), element);
            if (next == whole.end()) return false;
            ++next;
        }
        return true;
    }
};

TEST_F(ApplicationHistoryDisplayTest, TextCopiedWithXclipIsInTheHistory) {
    ChildProcess application = startApplication();
    ASSERT_TRUE(eventually([&] { return ownsHistory(application); }));

    copy("first copy from another client");
    ASSERT_TRUE(eventually([this] { return storedPreviewsContain("first copy from another client"); }));
    copy("second copy");
    ASSERT_TRUE(eventually([this] { return storedPreviewsContain("second copy"); }));
    EXPECT_EQ(storedPreviews(), (std::vector<std::string>{"second copy", "first copy from another client"}));

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_EQ(application.waitForExit(), std::optional<int>(0));
}

TEST_F(ApplicationHistoryDisplayTest, ATerminationSignalDuringCopiesLosesNothingAndLeavesAHistoryThatLoads) {
    ChildProcess application = startApplication();
    ASSERT_TRUE(eventually([&] { return ownsHistory(application); }));

    std::vector<std::string> copied;
    std::vector<std::string> committedBeforeSignal;
    for (int index = 0; index < 40; ++index) {
        copied.push_back("copy number " + std::to_string(index));
        copy(copied.back());
        std::this_thread::sleep_for(10ms);
        if (index == 25) {
            // Once this copy is kept the signal comes, while the copies go on.
            ASSERT_TRUE(eventually([&] { return storedPreviewsContain(copied.back()); }));
            const auto committed = storedPreviews();
            ASSERT_TRUE(committed.has_value()) << committed.error();
            committedBeforeSignal = *committed;
            ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
        }
    }
    EXPECT_EQ(application.waitForExit(), std::optional<int>(0));

    const auto afterExit = storedPreviews();
    ASSERT_TRUE(afterExit.has_value()) << afterExit.error();
    EXPECT_EQ(testing::integrityCheck(historyPaths().database()), std::vector<std::string>{"ok"});
    // Everything committed before the signal is still there, newest first in the order of the copies.
    for (const auto& text : committedBeforeSignal)
        EXPECT_NE(std::find(afterExit->begin(), afterExit->end(), text), afterExit->end()) << text;
    std::vector<std::string> newestFirst(copied.rbegin(), copied.rend());
    EXPECT_TRUE(isSubsequence(*afterExit, newestFirst));

    // The next start loads that history and adds to it.
    ChildProcess next = startApplication();
    ASSERT_TRUE(eventually([&] { return ownsHistory(next); }));
    copy("after the restart");
    ASSERT_TRUE(eventually([this] { return storedPreviewsContain("after the restart"); }));
    auto expected = *afterExit;
    expected.insert(expected.begin(), "after the restart");
    EXPECT_EQ(storedPreviews(), expected);
    ASSERT_EQ(::kill(next.pid(), SIGTERM), 0);
    EXPECT_EQ(next.waitForExit(), std::optional<int>(0));
}

}  // namespace
}  // namespace corvale
