/*
 * Drives the gate with a hand-set clock and made-up process identifiers, so no test waits or needs
 * real applications. Each test begins a request, feeds it clicks, activations or elapsed time, and
 * then asks whether the returned token is still current or accepted. The cases sit on the
 * boundaries: the exact time-out, a click at the very start, and nothing in front.
 */
#include "CorvaleCore/paste/RestoreRequestGate.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

constexpr Duration timeout{3.0};
constexpr pid_t editor = 200;
constexpr pid_t terminal = 300;
constexpr pid_t browser = 400;

class RestoreRequestGateTest : public ::testing::Test {
protected:
    // The gate's clock reads this member through the captured `this`, so changing it moves time
    // for a request already begun.
    double now = 100.0;
    RestoreRequestGate gate{timeout, [this] { return now; }};
};

TEST_F(RestoreRequestGateTest, NewerRequestReplacesTheOlderOne) {
    const Uuid older = gate.begin(7, editor, editor);
    // Same clipboard version, target and focus as the first, so only the token can tell the two
    // requests apart.
    const Uuid newer = gate.begin(7, editor, editor);
    EXPECT_FALSE(gate.isCurrent(older));
    EXPECT_TRUE(gate.isCurrent(newer));
    EXPECT_FALSE(gate.accepts(older, 7, editor));
    gate.cancel();
    EXPECT_FALSE(gate.isCurrent(newer));
}

TEST_F(RestoreRequestGateTest, RequestIsCurrentUpToExactlyItsTimeout) {
    const Uuid token = gate.begin(1, std::nullopt, std::nullopt);
    // 100.0 + 3.0 - 100.0 is exactly 3.0 in floating point, so this really lands on the inclusive
    // limit.
    now += timeout.count();
    EXPECT_TRUE(gate.isCurrent(token));
    EXPECT_TRUE(gate.accepts(token, 1, std::nullopt));
    now += 0.001;
    EXPECT_FALSE(gate.isCurrent(token));
    EXPECT_FALSE(gate.accepts(token, 1, std::nullopt));
}

TEST_F(RestoreRequestGateTest, OnlyClicksAfterTheStartEndTheRequest) {
    const Uuid token = gate.begin(1, editor, editor);
    gate.didReceiveClick(now - 0.5);
    gate.didReceiveClick(now);
    EXPECT_TRUE(gate.isCurrent(token));
    gate.didReceiveClick(now + 0.01);
    EXPECT_FALSE(gate.isCurrent(token));
}

TEST_F(RestoreRequestGateTest, ActivationOfAnotherApplicationEndsARequestWithATarget) {
    const Uuid token = gate.begin(1, editor, terminal);
    // The target differs from the application first in front, so this shows that switching to the
    // target is allowed.
    gate.didActivate(editor);
    EXPECT_TRUE(gate.isCurrent(token));
    gate.didActivate(browser);
    EXPECT_FALSE(gate.isCurrent(token));
    gate.didActivate(editor);  // does not revive it
    EXPECT_FALSE(gate.isCurrent(token));
}

TEST_F(RestoreRequestGateTest, ActivationsLeaveARequestWithoutTargetAlone) {
    const Uuid token = gate.begin(1, std::nullopt, editor);
    gate.didActivate(browser);
    EXPECT_TRUE(gate.isCurrent(token));
}

TEST_F(RestoreRequestGateTest, ChangedClipboardIsNotAccepted) {
    const Uuid token = gate.begin(5, std::nullopt, std::nullopt);
    // A refusal does not end the request: the same token passes on the next line with the version
    // it began with.
    EXPECT_FALSE(gate.accepts(token, 6, std::nullopt));
    EXPECT_TRUE(gate.accepts(token, 5, std::nullopt));
}

TEST_F(RestoreRequestGateTest, FrontApplicationDecidesForARequestWithATarget) {
    struct Case {
        const char* name;
        std::optional<pid_t> initialFocus;
        std::optional<pid_t> frontmost;
        bool accepted;
    };
    const Case cases[] = {
        {"target in front", terminal, editor, true},
        {"the first front application still in front", terminal, terminal, true},
        {"another application in front", terminal, browser, false},
        {"none in front at the start nor now", std::nullopt, std::nullopt, true},
        {"none in front at the start, one now", std::nullopt, browser, false},
        {"one in front at the start, none now", terminal, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Replaces the request of the previous case, so the cases share one gate without a cancel
        // in between.
        const Uuid token = gate.begin(3, editor, c.initialFocus);
        EXPECT_EQ(gate.accepts(token, 3, c.frontmost), c.accepted) << c.name;
    }
}

TEST_F(RestoreRequestGateTest, RequestWithoutTargetIsAcceptedWhateverIsInFront) {
    const Uuid token = gate.begin(3, std::nullopt, editor);
    EXPECT_TRUE(gate.accepts(token, 3, editor));
    EXPECT_TRUE(gate.accepts(token, 3, browser));
    EXPECT_TRUE(gate.accepts(token, 3, std::nullopt));
}

}  // namespace
}  // namespace corvale
