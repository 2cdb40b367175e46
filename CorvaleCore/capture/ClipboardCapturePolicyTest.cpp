/*
 * Checks the choice of rule against a table of rule lists and activities, then the wording that
 * each condition leads to. The activities are shared between the cases, so neighbouring cases
 * often differ in a single rule, in the order of the rules or in what is in front.
 */
#include "CorvaleCore/capture/ClipboardCapturePolicy.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using Condition = IgnoredApplication::Condition;

IgnoredApplication rule(std::string_view identifier, std::string name, Condition condition) {
    return IgnoredApplication(identifier, std::move(name), condition);
}

TEST(ClipboardCapturePolicyTest, FirstMatchingRuleIsTheReason) {
    const auto keepassFront = rule("org.KeePassXC.KeePassXC", "KeePassXC", Condition::foreground);
    const auto keepassRunning = rule("org.keepassxc.keepassxc", "KeePassXC", Condition::running);
    const auto vaultRunning = rule("com.example.Vault", "Vault", Condition::running);
    // The spelling differs in case between the rules, the front application and the running set,
    // so these cases match only if case is ignored.
    const ApplicationActivity keepassInFront{"ORG.KEEPASSXC.KEEPASSXC", {"org.keepassxc.KeePassXC", "other"}};
    const ApplicationActivity keepassBehind{"org.gnome.Terminal", {"org.gnome.Terminal", "ORG.keepassxc.KEEPASSXC"}};
    const ApplicationActivity nothingInFront{std::nullopt, {"org.keepassxc.KeePassXC"}};
    // The running set is empty, so a running rule can match here only because the application in
    // front is counted as running too.
    const ApplicationActivity vaultInFrontOnly{"com.example.vault", {}};

    struct Case {
        const char* label;
        std::vector<IgnoredApplication> rules;
        ApplicationActivity activity;
        // Empty when no rule should apply and capture goes on.
        std::optional<IgnoredApplication> reason;
    };
    // The two "earlier rule wins" cases hold the same pair of rules, both of which match, in
    // opposite order, so the list order alone decides. The last case passes only if creating a
    // rule strips the leading space and the trailing newline from its identifier.
    for (const Case& c : {
             Case{"foreground rule, case differs", {keepassFront}, keepassInFront, keepassFront},
             Case{"foreground rule, in the background", {keepassFront}, keepassBehind, std::nullopt},
             Case{"running rule, in the background", {keepassRunning}, keepassBehind, keepassRunning},
             Case{"running rule, in front", {keepassRunning}, keepassInFront, keepassRunning},
             Case{"running rule, front one missing from the sample", {vaultRunning}, vaultInFrontOnly, vaultRunning},
             Case{"earlier rule wins", {keepassRunning, keepassFront}, keepassInFront, keepassRunning},
             Case{"earlier rule wins, other order", {keepassFront, keepassRunning}, keepassInFront, keepassFront},
             Case{"skips rules that do not match", {vaultRunning, keepassFront}, keepassInFront, keepassFront},
             Case{"no application in front", {keepassFront}, nothingInFront, std::nullopt},
             Case{"no rules", {}, keepassInFront, std::nullopt},
             Case{"identifier trimmed when created",
                  {rule(" org.keepassxc.KeePassXC\n", "K", Condition::running)},
                  keepassBehind,
                  rule("org.keepassxc.KeePassXC", "K", Condition::running)},
         }) {
        const auto reason = ClipboardCapturePolicy::pauseReason(c.rules, c.activity);
        // Wrapping the expected rule lets one comparison catch a missing match, an unexpected one
        // and the wrong rule.
        const std::optional<CapturePauseReason> expected =
            c.reason ? std::optional(CapturePauseReason{*c.reason}) : std::nullopt;
        EXPECT_EQ(reason, expected) << c.label;
    }
}

// Identifier and name are the same in both rules, so the condition alone accounts for the
// different messages.
TEST(ClipboardCapturePolicyTest, ConditionChoosesTheMessage) {
    EXPECT_EQ(CapturePauseReason{rule("a", "KeePassXC", Condition::running)}.message(),
              CapturePauseReasonIntl::running("KeePassXC"));
    EXPECT_EQ(CapturePauseReason{rule("a", "KeePassXC", Condition::foreground)}.message(),
              CapturePauseReasonIntl::foreground("KeePassXC"));
    EXPECT_EQ(CapturePauseReasonIntl::running("KeePassXC"), "Clipboard history is paused while KeePassXC is running.");
    // The placeholder inside the name must come out as plain text, which shows that inserted text
    // is not substituted a second time.
    EXPECT_EQ(CapturePauseReasonIntl::foreground("A %1$s"), "Clipboard history is paused while A %1$s is in front.");
}

}  // namespace
}  // namespace corvale
