#include "CorvaleCore/services/ApplicationHealth.h"

#include "CorvaleCore/runtime/Localization.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvale {
namespace {

using Badge = ApplicationHealth::Badge;
using Inputs = ApplicationHealth::Inputs;

// Finds the registered text by table and key and localizes it. An unknown key gives, for example,
// "missing copyOnly", so a lost registration shows up as a readable mismatch.
std::string text(std::string_view key) {
    // `found` points into this local vector, which therefore has to live until localized has used
    // the text.
    const std::vector<LocalizedText> texts = registeredTexts();
    const auto found = std::ranges::find_if(
        texts, [&](const LocalizedText& t) { return t.table == "ApplicationHealthIntl" && t.key == key; });
    return found == texts.end() ? std::string("missing ") + std::string(key) : localized(*found);
}

/// A pause for the same application under the display name `name`.
CapturePauseReason pausedBy(std::string name) {
    return {IgnoredApplication("org.keepassxc.KeePassXC", std::move(name), IgnoredApplication::Condition::foreground)};
}

TEST(ApplicationHealthTest, FollowsTheOrderOfPrecedence) {
    struct Case {
        std::string_view name;
        Inputs inputs;
        Badge badge;
        std::string_view descriptionKey;
    };
    // Nothing in a case can throw while the table is built, which keeps the compiler from misreading
    // the table's clean-up as a read of an uninitialized optional.
    const Case cases[] = {
        {"all well", {}, Badge::none, "clipboardHistory"},
        {"paste off, no permission, restart suggested",
         {.immediatePasteEnabled = false, .pasteGranted = false, .restartSuggested = true},
         Badge::none,
         "clipboardHistory"},
        {"paste on and granted",
         {.immediatePasteEnabled = true, .pasteGranted = true},
         Badge::none,
         "clipboardHistory"},
        {"paste on, permission missing", {.immediatePasteEnabled = true}, Badge::permissionRequired, "copyOnly"},
        {"paste on, permission missing, restart suggested",
         {.immediatePasteEnabled = true, .restartSuggested = true},
         Badge::permissionRequired,
         "restartRequired"},
        {"history issue outranks the permission",
         {.immediatePasteEnabled = true, .restartSuggested = true, .historyHasIssue = true},
         Badge::attention,
         "needsAttention"},
        {"login item", {.loginNeedsAttention = true}, Badge::attention, "needsAttention"},
        {"shortcut", {.shortcutNeedsAttention = true}, Badge::attention, "needsAttention"},
        {"a clipboard that sees only X11 windows outranks the permission",
         {.immediatePasteEnabled = true, .clipboardSeesOnlyX11Windows = true},
         Badge::attention,
         "onlyX11Copies"},
        {"a problem that needs the user outranks the clipboard",
         {.historyHasIssue = true, .clipboardSeesOnlyX11Windows = true},
         Badge::attention,
         "needsAttention"},
    };
    for (const Case& c : cases) {
        const ApplicationHealth health(c.inputs);
        EXPECT_EQ(health.badge, c.badge) << c.name;
        EXPECT_EQ(health.description, text(c.descriptionKey)) << c.name;
        EXPECT_FALSE(health.isCapturePaused) << c.name;
    }
    // The texts are distinct, so the comparisons above tell the steps apart.
    EXPECT_NE(text("copyOnly"), text("restartRequired"));
    EXPECT_NE(text("clipboardHistory"), text("needsAttention"));
}

TEST(ApplicationHealthTest, APauseWrapsTheDescriptionAndLeavesTheBadge) {
    const CapturePauseReason reason = pausedBy("KeePassXC");

    const ApplicationHealth pausedOnly(Inputs{.capturePauseReason = reason});
    EXPECT_EQ(pausedOnly.badge, Badge::none);
    EXPECT_TRUE(pausedOnly.isCapturePaused);
    EXPECT_EQ(pausedOnly.description, ApplicationHealthIntl::paused(reason.message(), text("clipboardHistory")));
    // The expectation above builds its text from the same reason.message(), so it would still hold
    // if the message lost the application's name. This one would not.
    EXPECT_NE(pausedOnly.description.find("KeePassXC"), std::string::npos);

    const ApplicationHealth pausedWithShortcut(Inputs{.shortcutNeedsAttention = true, .capturePauseReason = reason});
    EXPECT_EQ(pausedWithShortcut.badge, Badge::attention);
    EXPECT_TRUE(pausedWithShortcut.isCapturePaused);
    EXPECT_EQ(pausedWithShortcut.description, ApplicationHealthIntl::paused(reason.message(), text("needsAttention")));

    // pasteGranted keeps its default, as in the table's "permission missing" row, which completes
    // the check of the three badges under a pause.
    const ApplicationHealth pausedWithoutPermission(
        Inputs{.immediatePasteEnabled = true, .capturePauseReason = reason});
    EXPECT_EQ(pausedWithoutPermission.badge, Badge::permissionRequired);
}

// Plain markers stand in for the two arguments so that their positions in the localized sentence
// can be compared.
TEST(ApplicationHealthTest, TheReasonComesFirstInThePausedText) {
    const std::string paused = ApplicationHealthIntl::paused("REASON", "HEALTH");
    const auto reason = paused.find("REASON");
    const auto health = paused.find("HEALTH");
    ASSERT_NE(reason, std::string::npos);
    // Must stop the test: npos is the largest value of its type, so a lost "HEALTH" would let the
    // comparison below pass.
    ASSERT_NE(health, std::string::npos);
    EXPECT_LT(reason, health);
}

// Both reasons carry the same application identifier and condition and differ in the display name
// alone, which must be enough to make the values unequal while the badge stays the same.
TEST(ApplicationHealthTest, EqualInputsGiveEqualValuesAndTheApplicationNameCounts) {
    const Inputs inputs{.immediatePasteEnabled = true, .capturePauseReason = pausedBy("KeePassXC")};
    EXPECT_EQ(ApplicationHealth(inputs), ApplicationHealth(inputs));

    Inputs renamed = inputs;
    renamed.capturePauseReason = pausedBy("KeePassXC 2");
    EXPECT_NE(ApplicationHealth(inputs), ApplicationHealth(renamed));
    EXPECT_EQ(ApplicationHealth(inputs).badge, ApplicationHealth(renamed).badge);
}

TEST(ApplicationHealthTest, TextsCarryTheirTableAndComments) {
    for (const LocalizedText& t : registeredTexts()) {
        if (t.table != "ApplicationHealthIntl") continue;
        if (t.key == "paused") {
            EXPECT_EQ(t.comment, "Paused capture reason, followed by the normal application health description.");
        } else {
            EXPECT_EQ(t.comment, "ApplicationHealth: " + std::string(t.key) + ".");
        }
    }
    // The loop above visits what is registered and cannot notice an absent key, so the expected
    // keys are looked up by name here.
    for (const char* key : {"needsAttention", "clipboardHistory", "restartRequired", "copyOnly", "paused"}) {
        EXPECT_NE(text(key), "missing " + std::string(key));
    }
}

}  // namespace
}  // namespace corvale
