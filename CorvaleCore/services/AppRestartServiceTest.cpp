/*
 * Drives the restart state machine step by step, with a main queue run by hand and operations that
 * append their names to a list, so that both the phase and the order of side effects can be
 * checked. A typical test starts an attempt, calls a stored launch completion and then runs the
 * queue, since the result takes effect only there. The last test omits the relauncher operations
 * and so exercises the real helper, with a temporary runtime folder and a child process.
 */
#include "CorvaleCore/services/AppRestartService.h"

#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/services/ServicesError.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace corvale {
namespace {

using Phase = AppRestartService::Phase;

/// A restart service whose operations only record that they ran; the launch keeps its completions
/// for the test to call, and the arm answers what the test chose.
struct RestartFixture {
    std::shared_ptr<ManualMainQueue> mainQueue = std::make_shared<ManualMainQueue>();
    std::vector<std::string> calls;
    // Holds one completion per launch in order, so index 0 stays the first attempt's and can be
    // called late or more than once.
    std::vector<AppRestartService::LaunchCompletion> launches;
    // Counts as success by default; a test assigns an error to make the arm fail.
    Result<void> armResult;
    // Declared last and so destroyed first, while the lists its operations write to still exist.
    std::shared_ptr<AppRestartService> service;

    // The operations capture `this`, so a fixture must stay where it was constructed; a copy's
    // service would still write to the original.
    RestartFixture() {
        service = AppRestartService::make(mainQueue, {.prepare = [this] { calls.push_back("prepare"); },
                                                      .recover = [this] { calls.push_back("recover"); },
                                                      .launch =
                                                          [this](AppRestartService::LaunchCompletion completion) {
                                                              calls.push_back("launch");
                                                              launches.push_back(std::move(completion));
                                                          },
                                                      .cancelLaunch = [this] { calls.push_back("cancelLaunch"); },
                                                      .armRelaunch =
                                                          [this] {
                                                              calls.push_back("arm");
                                                              return armResult;
                                                          },
                                                      .terminate = [this] { calls.push_back("terminate"); }});
    }

    Phase phase() const { return service->phase().value(); }
};

Error launchError() { return corvaleError(ErrorDomain::restart, "no shell"); }

TEST(AppRestartServiceTest, ARestartQuitsOnceTheRelauncherRunsAndArmsItWhenTheQuitIsApproved) {
    RestartFixture fixture;
    std::vector<Phase> phases;
    // Subscribing reports the current value at once, which is why `running` heads the expected
    // list of phases below.
    const Subscription observation = fixture.service->phase().subscribe([&](Phase phase) { phases.push_back(phase); });
    EXPECT_TRUE(fixture.service->acceptsUserActions());

    fixture.service->restart();
    EXPECT_EQ(fixture.phase(), Phase::preparingRestart);
    EXPECT_TRUE(fixture.service->isRestarting());
    EXPECT_FALSE(fixture.service->acceptsUserActions());
    EXPECT_EQ(fixture.calls, (std::vector<std::string>{"prepare", "launch"}));

    fixture.service->restart();  // ignored while restarting
    EXPECT_EQ(fixture.launches.size(), 1u);

    // The empty braces make a successful `Result<void>`.
    fixture.launches[0]({});
    EXPECT_EQ(fixture.phase(), Phase::preparingRestart);  // the completion is handled on the main queue
    fixture.mainQueue->runUntilIdle();
    EXPECT_EQ(fixture.phase(), Phase::awaitingTermination);
    EXPECT_TRUE(fixture.service->isRestarting());
    EXPECT_EQ(fixture.calls.back(), "terminate");

    EXPECT_TRUE(fixture.service->approveTermination());
    // `arm` comes after `terminate`: the relauncher gets its permission only when the quit is
    // approved, not when it is requested.
    EXPECT_EQ(fixture.calls, (std::vector<std::string>{"prepare", "launch", "terminate", "arm"}));
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::running, Phase::preparingRestart, Phase::awaitingTermination}));
    EXPECT_EQ(fixture.service->errorMessage().value(), std::nullopt);
}

TEST(AppRestartServiceTest, AFailedLaunchReturnsToRunningWithItsMessage) {
    RestartFixture fixture;
    fixture.service->restart();
    fixture.launches[0](fail(launchError()));
    fixture.mainQueue->runUntilIdle();

    EXPECT_EQ(fixture.phase(), Phase::running);
    // `terminate` is absent, because a failed launch ends the attempt before the application is
    // asked to quit.
    EXPECT_EQ(fixture.calls, (std::vector<std::string>{"prepare", "launch", "cancelLaunch", "recover"}));
    const std::optional<std::string> message = fixture.service->errorMessage().value();
    ASSERT_TRUE(message);
    // Only the error's own words are looked for, so the test does not depend on the localized
    // sentence around them.
    EXPECT_NE(message->find("no shell"), std::string::npos);

    fixture.service->restart();  // a new attempt clears the message
    EXPECT_EQ(fixture.service->errorMessage().value(), std::nullopt);
}

TEST(AppRestartServiceTest, CompletionsOfEarlierAttemptsChangeNothing) {
    RestartFixture fixture;
    fixture.service->restart();
    // Returns the phase to `running` and replaces the identity, while the first completion stays
    // stored for use below.
    fixture.service->terminationCancelled();  // ends the first attempt silently
    EXPECT_EQ(fixture.phase(), Phase::running);
    EXPECT_EQ(fixture.service->errorMessage().value(), std::nullopt);
    fixture.service->restart();
    ASSERT_EQ(fixture.launches.size(), 2u);

    // The first attempt's answer arrives while the second prepares: it is not the second's.
    fixture.launches[0]({});
    fixture.mainQueue->runUntilIdle();
    // The phase is the one `finish` expects, so only the differing identity can have turned this
    // success away.
    EXPECT_EQ(fixture.phase(), Phase::preparingRestart);

    fixture.launches[1](fail(launchError()));
    fixture.mainQueue->runUntilIdle();
    EXPECT_EQ(fixture.phase(), Phase::running);
    // A snapshot of the list, so that a stray `terminate` or a second `recover` from the late
    // answer would show as a difference.
    const auto callsAfterFailure = fixture.calls;

    fixture.launches[1]({});  // late, after the failure
    fixture.mainQueue->runUntilIdle();
    EXPECT_EQ(fixture.phase(), Phase::running);
    EXPECT_EQ(fixture.calls, callsAfterFailure);
}

TEST(AppRestartServiceTest, ACompletionFromAnotherThreadIsHandledOnTheMainQueue) {
    RestartFixture fixture;
    fixture.service->restart();
    // Joining the thread ensures that the completion has returned before the phase is read; the
    // unchanged phase then shows that it only posted its result.
    std::thread([&] { fixture.launches[0]({}); }).join();
    EXPECT_EQ(fixture.phase(), Phase::preparingRestart);
    fixture.mainQueue->runUntilIdle();
    EXPECT_EQ(fixture.phase(), Phase::awaitingTermination);
}

TEST(AppRestartServiceTest, ACompletionAfterTheServiceIsGoneDoesNothing) {
    RestartFixture fixture;
    fixture.service->restart();
    // A copy outlives the cleared list, as a relauncher's callback might outlive the service.
    auto completion = fixture.launches[0];
    fixture.launches.clear();
    // Drops the only strong reference; the completion holds a weak one and does not keep the
    // service alive.
    fixture.service.reset();
    completion({});
    // One task still runs, because the completion owns a reference to the queue itself; the weak
    // callback inside that task finds no service and `terminate` is not called.
    EXPECT_EQ(fixture.mainQueue->runUntilIdle(), 1u);
    EXPECT_EQ(fixture.calls, (std::vector<std::string>{"prepare", "launch"}));
}

TEST(AppRestartServiceTest, ApprovalArmsOnlyARestartAndAFailedArmCancelsTheQuit) {
    RestartFixture fixture;
    EXPECT_TRUE(fixture.service->approveTermination());  // running: nothing to arm
    EXPECT_TRUE(fixture.calls.empty());

    fixture.service->restart();
    fixture.launches[0]({});
    fixture.mainQueue->runUntilIdle();
    // Assigned after the launch has succeeded, so the attempt gets as far as `awaitingTermination`
    // and fails only at approval.
    fixture.armResult = fail(corvaleError(ErrorDomain::restart, "expired"));
    EXPECT_FALSE(fixture.service->approveTermination());
    EXPECT_EQ(fixture.phase(), Phase::running);
    // The relauncher was already started when arming failed, so `cancelLaunch` has to follow
    // `arm`, and `recover` comes last.
    EXPECT_EQ(fixture.calls,
              (std::vector<std::string>{"prepare", "launch", "terminate", "arm", "cancelLaunch", "recover"}));
    ASSERT_TRUE(fixture.service->errorMessage().value());
    EXPECT_NE(fixture.service->errorMessage().value()->find("expired"), std::string::npos);
}

TEST(AppRestartServiceTest, AnOrdinaryQuitAndItsCancellation) {
    RestartFixture fixture;
    fixture.service->beginTermination();
    EXPECT_EQ(fixture.phase(), Phase::quitting);
    EXPECT_FALSE(fixture.service->acceptsUserActions());
    EXPECT_FALSE(fixture.service->isRestarting());
    fixture.service->restart();  // not while quitting
    EXPECT_TRUE(fixture.launches.empty());
    EXPECT_TRUE(fixture.service->approveTermination());
    // Neither announcing an ordinary quit nor approving it runs an operation; only the phase has
    // changed.
    EXPECT_TRUE(fixture.calls.empty());

    fixture.service->terminationCancelled();
    EXPECT_EQ(fixture.phase(), Phase::running);
    // Both run although nothing was launched, since a cancellation treats every phase except
    // `running` alike.
    EXPECT_EQ(fixture.calls, (std::vector<std::string>{"cancelLaunch", "recover"}));

    fixture.calls.clear();
    fixture.service->terminationCancelled();  // already running: nothing to undo
    EXPECT_TRUE(fixture.calls.empty());
}

TEST(AppRestartServiceTest, WithoutRelauncherOperationsTheRelaunchHelperStartsAndStopsTheScript) {
    testing::TemporaryDirectory runtimeFolder;
    // Set before the service is made, so the helper works in an empty folder and the entries
    // counted below come from this test alone.
    const testing::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", runtimeFolder.path().string());
    auto mainQueue = std::make_shared<ManualMainQueue>();
    std::vector<std::string> calls;
    auto service = AppRestartService::make(mainQueue, {.prepare = [&] { calls.push_back("prepare"); },
                                                       .recover = [&] { calls.push_back("recover"); },
                                                       .terminate = [&] { calls.push_back("terminate"); }});
    // Counts the folder's direct entries: 1 once the relauncher has been launched, 0 after the
    // cancellation.
    const auto permits = [&] {
        return std::distance(std::filesystem::directory_iterator(runtimeFolder.path()),
                             std::filesystem::directory_iterator());
    };

    service->restart();
    mainQueue->runUntilIdle();
    // The test program stands in for the application: it is an executable file, and it waits.
    EXPECT_EQ(service->phase().value(), Phase::awaitingTermination) << service->errorMessage().value().value_or("");
    EXPECT_EQ(permits(), 1);

    service->terminationCancelled();
    EXPECT_EQ(service->phase().value(), Phase::running);
    EXPECT_EQ(permits(), 0);
    // With -1 the call asks about any child. A child still running would give 0 and an unreaped
    // one its process id; only having no child left gives a negative result with `ECHILD`.
    EXPECT_TRUE(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);  // the script is killed and reaped
    // The relauncher's steps leave no names here, because `make` supplied those three operations
    // itself.
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "terminate", "recover"}));
}

}  // namespace
}  // namespace corvale
