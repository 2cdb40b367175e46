/*
 * Drives a LoginItemState with scripted system calls and a main queue pumped by hand, so that a
 * test decides when an answer is taken in. A call on the state starts work on the login queue,
 * which runs the scripted operations; the result returns as a main-queue task and shows only once
 * the test pumps that queue. Tests therefore script the registration first, call the state,
 * settle, and then compare its values with the recorded changes. The last test uses the default
 * operations instead, against a temporary configuration folder.
 */
#include "CorvaleCore/services/LoginItemState.h"

#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/services/LoginItemService.h"
#include "CorvaleCore/services/ServicesError.h"

#include "tests/support/Eventually.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

namespace corvale {
namespace {

using Status = LoginItemState::Status;
using namespace std::chrono_literals;

/// A stand-in for the system's registration: a status that a change sets, calls recorded, and a
/// change that can be held until the test lets it go. Its calls come from the login queue.
struct ScriptedRegistration {
    // Guards the fields below, which the login queue uses while the test thread may look at them.
    // Where a test skips the lock, it does so before giving the queue work or after the recording
    // it needs has been made.
    std::mutex mutex;
    Status status = Status::disabled;
    std::vector<bool> changes;
    // When set, a change is still recorded but fails with this error and leaves `status` as it
    // was.
    std::optional<Error> changeError;
    // A shared future, because `change` copies it out under the lock and waits on the copy.
    std::optional<std::shared_future<void>> changeGate;
    // One entry for each status read and each opening of the settings. Changes add none, so a
    // growing size after a refresh means that a read has happened.
    std::vector<std::thread::id> threads;

    // The three callbacks capture `this`, so the registration must outlive the state that holds
    // them.
    LoginItemState::Operations operations() {
        return {.readStatus =
                    [this] {
                        std::lock_guard lock(mutex);
                        threads.push_back(std::this_thread::get_id());
                        return status;
                    },
                .change = [this](bool enable) -> Result<void> {
                    // The gate is copied under the lock but waited on outside it. Waiting with the
                    // mutex held would block `changesMade()`, which the tests poll before they
                    // release the gate, and neither side could go on.
                    std::optional<std::shared_future<void>> gate;
                    {
                        std::lock_guard lock(mutex);
                        // Recorded before the wait, so a non-empty list tells a test that the
                        // change has begun, even while the gate holds it.
                        changes.push_back(enable);
                        gate = changeGate;
                    }
                    if (gate) gate->wait();
                    std::lock_guard lock(mutex);
                    if (changeError) return fail(*changeError);
                    status = enable ? Status::enabled : Status::disabled;
                    return {};
                },
                .openSettings = [this]() -> Result<void> {
                    std::lock_guard lock(mutex);
                    threads.push_back(std::this_thread::get_id());
                    // Fails on every call, so that a test can check that the failure does not
                    // reach the state's error message.
                    return fail(corvaleError(ErrorDomain::loginItem, "no file manager"));
                }};
    }

    void set(Status newStatus) {
        std::lock_guard lock(mutex);
        status = newStatus;
    }
    std::vector<bool> changesMade() {
        std::lock_guard lock(mutex);
        return changes;
    }
};

// Members are destroyed in reverse order: `state` goes first, while the registration its callbacks
// point to still exists.
struct LoginItemFixture {
    std::shared_ptr<ManualMainQueue> mainQueue = std::make_shared<ManualMainQueue>();
    ScriptedRegistration registration;
    std::shared_ptr<LoginItemState> state;

    explicit LoginItemFixture(bool requested, Status status = Status::disabled) {
        registration.set(status);
        state = LoginItemState::make(mainQueue, requested, registration.operations());
    }

    /// Pumps the main queue until no change is in flight and a status has been read.
    void settle() {
        // Both conditions are needed: `isChanging` is already false after a plain refresh, so only
        // `hasResolvedStatus` makes the first one wait. Once a status has been read, a later
        // refresh needs `refreshAndSettle` instead. A failed assertion here leaves only this
        // method, and the test goes on.
        ASSERT_TRUE(mainQueue->runUntil(
            [&] { return !state->isChanging().value() && state->hasResolvedStatus().value(); }, 20s));
    }

    /// Refreshes and waits for the answer: the read on the login queue, then the task it posts.
    void refreshAndSettle() {
        const auto reads = [&] {
            std::lock_guard lock(registration.mutex);
            return registration.threads.size();
        };
        // Counted before the refresh. Counted afterwards, a quick read could already be included,
        // and the wait for a higher number would run into its time limit.
        const std::size_t before = reads();
        state->refresh();
        ASSERT_TRUE(mainQueue->runUntil([&] { return reads() > before; }, 20s));
        ASSERT_TRUE(mainQueue->runUntil([&] { return mainQueue->scheduledCount() == 0; }, 20s));
    }
};

TEST(LoginItemStateTest, RefreshReadsOnTheLoginQueueAndReportsOnTheMainQueue) {
    LoginItemFixture fixture(false, Status::enabled);
    // Until the first answer the status is a placeholder: it says disabled although the
    // registration says enabled. `hasResolvedStatus` tells the two apart.
    EXPECT_EQ(fixture.state->status().value(), Status::disabled);
    EXPECT_FALSE(fixture.state->hasResolvedStatus().value());
    EXPECT_FALSE(fixture.state->needsAttention());  // nothing read yet

    fixture.state->refresh();
    fixture.settle();
    EXPECT_EQ(fixture.state->status().value(), Status::enabled);
    EXPECT_NE(fixture.registration.threads.at(0), std::this_thread::get_id());
    EXPECT_FALSE(fixture.state->matchesRequest());  // enabled, but not asked for
    EXPECT_TRUE(fixture.state->needsAttention());
    // A refresh only reads. The mismatch between the request and the system is reported, not
    // corrected.
    EXPECT_TRUE(fixture.registration.changesMade().empty());
}

TEST(LoginItemStateTest, EnablingRegistersWhenNeededAndShowsTheChangeInFlight) {
    LoginItemFixture fixture(false);
    std::promise<void> release;
    // Set before `setEnabled`, so that the change finds the gate when it starts.
    fixture.registration.changeGate = release.get_future().share();

    fixture.state->setEnabled(true);
    // The request and the change in flight show at once, before the main queue has been pumped.
    EXPECT_TRUE(fixture.state->requested().value());
    EXPECT_TRUE(fixture.state->isChanging().value());
    ASSERT_TRUE(testing::eventually([&] { return !fixture.registration.changesMade().empty(); }));

    // While the change runs, a second change and a refresh are ignored, and nothing needs attention.
    fixture.state->setEnabled(false);
    fixture.state->refresh();
    EXPECT_TRUE(fixture.state->requested().value());
    EXPECT_FALSE(fixture.state->needsAttention());

    release.set_value();
    fixture.settle();
    // A single entry shows that the second request was dropped, not kept for after the first
    // change.
    EXPECT_EQ(fixture.registration.changesMade(), std::vector<bool>{true});
    EXPECT_EQ(fixture.state->status().value(), Status::enabled);
    EXPECT_TRUE(fixture.state->matchesRequest());
    EXPECT_FALSE(fixture.state->needsAttention());
    EXPECT_EQ(fixture.state->errorMessage().value(), std::nullopt);
}

TEST(LoginItemStateTest, ChangesAreMadeOnlyWhenTheStatusReadFirstCallsForThem) {
    struct Case {
        std::string name;
        Status status;
        bool enable;
        std::vector<bool> expectedChanges;
        Status expectedStatus;
        bool needsAttention;
    };
    // Enabling calls for a change from disabled or not found, disabling from enabled or awaiting
    // approval. Enabling while approval is pending makes no call: the status stays
    // `requiresApproval`, which still needs attention although no error is set.
    const std::vector<Case> cases = {
        {"enable when disabled", Status::disabled, true, {true}, Status::enabled, false},
        {"enable when not found", Status::notFound, true, {true}, Status::enabled, false},
        {"enable when enabled", Status::enabled, true, {}, Status::enabled, false},
        {"enable awaiting approval", Status::requiresApproval, true, {}, Status::requiresApproval, true},
        {"disable when disabled", Status::disabled, false, {}, Status::disabled, false},
        {"disable when enabled", Status::enabled, false, {false}, Status::disabled, false},
        {"disable awaiting approval", Status::requiresApproval, false, {false}, Status::disabled, false},
    };
    for (const Case& c : cases) {
        // The fixture starts with the opposite request, so `setEnabled` alters the request in each
        // case.
        LoginItemFixture fixture(!c.enable, c.status);
        fixture.state->setEnabled(c.enable);
        fixture.settle();
        EXPECT_EQ(fixture.registration.changesMade(), c.expectedChanges) << c.name;
        EXPECT_EQ(fixture.state->status().value(), c.expectedStatus) << c.name;
        EXPECT_EQ(fixture.state->needsAttention(), c.needsAttention) << c.name;
        EXPECT_EQ(fixture.state->errorMessage().value(), std::nullopt) << c.name;
    }
}

TEST(LoginItemStateTest, AFailedChangeIsShownUntilTheStatusMatchesTheRequest) {
    LoginItemFixture fixture(false);
    fixture.registration.changeError = corvaleError(ErrorDomain::loginItem, "read-only configuration");
    fixture.state->setEnabled(true);
    fixture.settle();
    EXPECT_EQ(fixture.state->errorMessage().value(), "read-only configuration");
    EXPECT_EQ(fixture.state->status().value(), Status::disabled);
    EXPECT_TRUE(fixture.state->needsAttention());

    fixture.refreshAndSettle();  // still not matching: the message stays
    EXPECT_EQ(fixture.state->errorMessage().value(), "read-only configuration");

    // Changes the system's side only; the state learns of it at the next read, finds that it
    // matches the request and drops the message.
    fixture.registration.set(Status::enabled);  // the user fixed it by hand
    fixture.refreshAndSettle();
    EXPECT_EQ(fixture.state->errorMessage().value(), std::nullopt);
    EXPECT_FALSE(fixture.state->needsAttention());

    // Disabling when already disabled calls nothing and clears an error.
    LoginItemFixture disabled(true);
    // The error stays scripted for the disabling below as well, so a needless call to `change`
    // would show up both as a second entry and as a message.
    disabled.registration.changeError = corvaleError(ErrorDomain::loginItem, "refused");
    disabled.state->setEnabled(true);
    disabled.settle();
    // Makes sure that there is a message to clear, otherwise the check at the end would prove
    // nothing.
    ASSERT_TRUE(disabled.state->errorMessage().value());
    disabled.state->setEnabled(false);
    disabled.settle();
    EXPECT_EQ(disabled.registration.changesMade(), std::vector<bool>{true});
    EXPECT_EQ(disabled.state->errorMessage().value(), std::nullopt);
    EXPECT_FALSE(disabled.state->needsAttention());
}

TEST(LoginItemStateTest, NotFoundNeedsAttentionWithoutAnyError) {
    // With `requested` false, a missing registration might pass for a match, so both values are
    // tried.
    for (const bool requested : {true, false}) {
        LoginItemFixture fixture(requested, Status::notFound);
        fixture.state->refresh();
        fixture.settle();
        EXPECT_EQ(fixture.state->errorMessage().value(), std::nullopt);
        EXPECT_TRUE(fixture.state->needsAttention()) << requested;
    }
}

TEST(LoginItemStateTest, OpeningTheSettingsRunsOnTheLoginQueueAndAFailureIsOnlyLogged) {
    LoginItemFixture fixture(false);
    fixture.state->openSystemSettings();
    // Opening the settings reports nothing back through the state, so the test polls the recorded
    // thread.
    ASSERT_TRUE(testing::eventually([&] {
        std::lock_guard lock(fixture.registration.mutex);
        return !fixture.registration.threads.empty();
    }));
    EXPECT_NE(fixture.registration.threads.at(0), std::this_thread::get_id());
    EXPECT_EQ(fixture.state->errorMessage().value(), std::nullopt);
}

TEST(LoginItemStateTest, AnAnswerForAStateThatIsGoneIsDropped) {
    LoginItemFixture fixture(false);
    std::promise<void> release;
    fixture.registration.changeGate = release.get_future().share();
    fixture.state->setEnabled(true);
    ASSERT_TRUE(testing::eventually([&] { return !fixture.registration.changesMade().empty(); }));
    // The release must come from another thread, because `reset()` blocks this one until the
    // change has ended. The short sleep gives `reset()` time to start waiting first.
    std::thread releaser([&] {
        std::this_thread::sleep_for(10ms);
        release.set_value();
    });
    fixture.state.reset();  // waits for the change in flight, whose answer finds no state
    releaser.join();
    // Runs whatever answer was posted, which must cope with the state being gone.
    fixture.mainQueue->runUntilIdle();
    EXPECT_EQ(fixture.mainQueue->scheduledCount(), 0u);
}

TEST(LoginItemStateTest, TheDefaultRegistrationIsTheAutostartEntryOfThisProgram) {
    // Declared first, so that the folder is removed only after the state and its queue have ended.
    testing::TemporaryDirectory config;
    std::shared_ptr<LoginItemState> state;
    auto mainQueue = std::make_shared<ManualMainQueue>();
    {
        // The overrides last only while the state is made, yet the later changes still land in the
        // temporary folder: the locations are settled in `make`. The second variable keeps the
        // machine's own system-wide entries out of the result.
        const testing::ScopedEnvironmentVariable home("XDG_CONFIG_HOME", config.path().string());
        const testing::ScopedEnvironmentVariable dirs("XDG_CONFIG_DIRS", (config / "system").string());
        state = LoginItemState::make(mainQueue, false);
    }
    state->setEnabled(true);
    ASSERT_TRUE(mainQueue->runUntil([&] { return !state->isChanging().value(); }, 20s));
    EXPECT_EQ(state->status().value(), Status::enabled) << state->errorMessage().value().value_or("");
    EXPECT_TRUE(std::filesystem::exists(config / "autostart" / "org.corvale.Corvale.desktop"));

    state->setEnabled(false);
    ASSERT_TRUE(mainQueue->runUntil([&] { return !state->isChanging().value(); }, 20s));
    EXPECT_EQ(state->status().value(), Status::disabled);
    EXPECT_FALSE(std::filesystem::exists(config / "autostart" / "org.corvale.Corvale.desktop"));
}

}  // namespace
}  // namespace corvale
