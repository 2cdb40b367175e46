#include "CorvaleCore/services/AppTerminationService.h"

#include "CorvaleCore/runtime/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvale {
namespace {

using Phase = AppTerminationService::Phase;

/// A termination service whose preparation keeps its completions for the test to call, and whose
/// quit request asks the service again, as the application does.
struct TerminationFixture {
    std::shared_ptr<ManualMainQueue> mainQueue = std::make_shared<ManualMainQueue>();
    std::vector<AppTerminationService::PreparationCompletion> preparations;
    std::vector<bool> answersToTerminate;
    std::shared_ptr<AppTerminationService> service = AppTerminationService::make(
        mainQueue,
        [this](AppTerminationService::PreparationCompletion completion) {
            preparations.push_back(std::move(completion));
        },
        [this] { answersToTerminate.push_back(service->shouldTerminate()); });
};

TEST(AppTerminationServiceTest, TheFirstRequestPreparesAndTheQuitAfterItProceeds) {
    TerminationFixture fixture;
    EXPECT_FALSE(fixture.service->shouldTerminate());
    EXPECT_EQ(fixture.service->phase(), Phase::preparing);
    EXPECT_FALSE(fixture.service->shouldTerminate());  // a second request starts nothing
    ASSERT_EQ(fixture.preparations.size(), 1u);

    std::thread([&] { fixture.preparations[0](true); }).join();
    EXPECT_EQ(fixture.service->phase(), Phase::preparing);  // decided on the main queue
    fixture.mainQueue->runUntilIdle();
    EXPECT_EQ(fixture.service->phase(), Phase::approved);
    EXPECT_EQ(fixture.answersToTerminate, std::vector<bool>{true});
    EXPECT_TRUE(fixture.service->shouldTerminate());
}

TEST(AppTerminationServiceTest, AFailedPreparationAbandonsTheQuitAndALaterOneStartsOver) {
    TerminationFixture fixture;
    EXPECT_FALSE(fixture.service->shouldTerminate());
    fixture.preparations[0](false);
    fixture.mainQueue->runUntilIdle();
    EXPECT_EQ(fixture.service->phase(), Phase::idle);
    EXPECT_TRUE(fixture.answersToTerminate.empty());

    fixture.preparations[0](true);  // a late second answer to the abandoned quit
    fixture.mainQueue->runUntilIdle();
    EXPECT_EQ(fixture.service->phase(), Phase::idle);

    EXPECT_FALSE(fixture.service->shouldTerminate());
    EXPECT_EQ(fixture.preparations.size(), 2u);

    // An answer meant for the abandoned quit does not approve the new one.
    fixture.preparations[0](true);
    fixture.mainQueue->runUntilIdle();
    EXPECT_EQ(fixture.service->phase(), Phase::preparing);
    EXPECT_TRUE(fixture.answersToTerminate.empty());
    fixture.preparations[1](true);
    fixture.mainQueue->runUntilIdle();
    EXPECT_EQ(fixture.answersToTerminate, std::vector<bool>{true});
}

TEST(AppTerminationServiceTest, AnAnswerAfterTheServiceIsGoneDoesNothing) {
    TerminationFixture fixture;
    EXPECT_FALSE(fixture.service->shouldTerminate());
    const auto completion = fixture.preparations[0];
    fixture.service.reset();
    completion(true);
    fixture.mainQueue->runUntilIdle();
    EXPECT_TRUE(fixture.answersToTerminate.empty());
}

}  // namespace
}  // namespace corvale
