/*
 * Checks a shortcut value from four sides: validation, comparison, the numeric and textual
 * encodings of its modifiers, and its JSON form. Expected results are mostly written out as
 * literals, so a changed default, bit or member name fails here instead of passing unnoticed.
 * Three of the tests run a table of cases through one loop, and the built-in defaults serve as
 * known good values in several of them.
 */
#include "CorvaleCore/shortcuts/HotKey.h"

#include "CorvaleCore/shortcuts/ShortcutDefaults.h"
#include "tests/support/LocalizedTexts.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using Modifier = HotKey::Modifier;
using testing::englishText;

HotKey hotKey(std::uint16_t keyCode, HotKey::Modifiers modifiers, std::string displayString = "") {
    return HotKey{.keyCode = keyCode, .modifiers = std::move(modifiers), .displayString = std::move(displayString)};
}

// An empty result means the shortcut is accepted. Shift alone does not satisfy the modifier rule,
// so key 9 with shift gets the same message as key 9 with nothing.
TEST(HotKeyTest, ValidationWantsAModifierFirstThenAnOrdinaryKey) {
    const std::string modifierRequired = englishText("HotKeyIntl", "modifierRequired");
    const std::string invalidKey = englishText("HotKeyIntl", "invalidKey");
    struct Case {
        HotKey key;
        std::optional<std::string> message;
    };
    // The key codes sit on the edges of the refused ranges: 52 and 64 pass while 54, 56 and 63 are
    // refused as modifier positions, and 127 is the last position in range while 128 is the first
    // outside it.
    const Case cases[] = {
        {hotKey(9, {Modifier::shift}), modifierRequired},
        {hotKey(9, {}), modifierRequired},
        {hotKey(53, {}), modifierRequired},  // the modifier rule comes first
        {hotKey(53, {Modifier::command}), invalidKey},
        {hotKey(56, {Modifier::option}), invalidKey},
        {hotKey(54, {Modifier::control}), invalidKey},
        {hotKey(63, {Modifier::control}), invalidKey},
        {hotKey(128, {Modifier::control}), invalidKey},
        {hotKey(200, {Modifier::control}), invalidKey},
        {hotKey(9, {Modifier::command, Modifier::shift}), std::nullopt},
        {hotKey(0, {Modifier::option}), std::nullopt},
        {hotKey(52, {Modifier::control}), std::nullopt},
        {hotKey(64, {Modifier::control}), std::nullopt},
        {hotKey(127, {Modifier::control, Modifier::shift}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key.validationMessage(), c.message) << "key " << c.key.keyCode;
    }
    EXPECT_EQ(ShortcutDefaults::menuHotKey().validationMessage(), std::nullopt);
    EXPECT_EQ(ShortcutDefaults::pasteHotKey().validationMessage(), std::nullopt);
}

// The two values hold the same modifiers listed in opposite order, so only their texts can make
// them unequal.
TEST(HotKeyTest, MatchingIgnoresTheDisplayTextButEqualityDoesNot) {
    const HotKey a = hotKey(9, {Modifier::command, Modifier::shift}, "⌘⇧V");
    const HotKey b = hotKey(9, {Modifier::shift, Modifier::command}, "⇧⌘V");
    EXPECT_TRUE(a.matches(b));
    EXPECT_NE(a, b);
    // The text is kept equal while one modifier is dropped here and the key code differs below,
    // which shows that an equal text cannot make up for either.
    EXPECT_FALSE(a.matches(hotKey(9, {Modifier::command}, "⌘⇧V")));
    EXPECT_FALSE(a.matches(hotKey(8, {Modifier::command, Modifier::shift}, "⌘⇧V")));
}

// Equality includes the text, so these lines also fix the order in which the symbols are shown.
TEST(HotKeyTest, TheDefaultsAreStoredAsFirstWritten) {
    EXPECT_EQ(ShortcutDefaults::menuHotKey(), hotKey(9, {Modifier::command, Modifier::shift}, "⌘⇧V"));
    EXPECT_EQ(ShortcutDefaults::pasteHotKey(), hotKey(9, {Modifier::command, Modifier::control}, "⌃⌘V"));
}

TEST(HotKeyTest, ModifierEncodings) {
    struct Case {
        Modifier modifier;
        std::string_view rawValue;
        std::uint32_t combinationBit;
        std::uint64_t eventFlag;
        std::string_view symbol;
    };
    // The two numeric columns are separate encodings and must not be mixed. Within a column the
    // bits are distinct, so a set can be combined by OR: command with shift gives 0x300 as
    // combination bits and 0x120000 as event flags.
    const Case cases[] = {
        {Modifier::command, "command", 0x100, 0x100000, "⌘"},
        {Modifier::option, "option", 0x800, 0x80000, "⌥"},
        {Modifier::control, "control", 0x1000, 0x40000, "⌃"},
        {Modifier::shift, "shift", 0x200, 0x20000, "⇧"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotKey::rawValue(c.modifier), c.rawValue);
        EXPECT_EQ(HotKey::modifierFromRawValue(c.rawValue), c.modifier);
        EXPECT_EQ(HotKey::combinationBit(c.modifier), c.combinationBit);
        EXPECT_EQ(HotKey::eventFlag(c.modifier), c.eventFlag);
        EXPECT_EQ(HotKey::symbol(c.modifier), c.symbol);
    }
    // Lookup by name is case-sensitive, and an unknown name gives no modifier.
    EXPECT_EQ(HotKey::modifierFromRawValue("Command"), std::nullopt);
    EXPECT_EQ(HotKey::modifierFromRawValue("function"), std::nullopt);
}

TEST(HotKeyTest, JsonRoundTripAndModifiersInAnyOrder) {
    const Result<Bytes> json = encodeHotKey(ShortcutDefaults::menuHotKey());
    ASSERT_TRUE(json);
    // Compares the exact text, so the order of members and of modifiers is part of the written
    // form; reading, below, accepts other orders.
    EXPECT_EQ(stringOf(*json), R"({"keyCode":9,"modifiers":["command","shift"],"displayString":"⌘⇧V"})");
    EXPECT_EQ(decodeHotKey(*json), ShortcutDefaults::menuHotKey());
    EXPECT_EQ(decodeHotKey(bytesOf(R"({"displayString":"⌃⌘V","modifiers":["control","command"],"keyCode":9})")),
              ShortcutDefaults::pasteHotKey());
    // A repeated modifier is still one modifier.
    EXPECT_EQ(decodeHotKey(bytesOf(R"({"keyCode":9,"modifiers":["shift","command","shift"],"displayString":"⌘⇧V"})")),
              ShortcutDefaults::menuHotKey());
    // Decoding does not validate: 65535 is the largest 16-bit key code, and an empty modifier list
    // is read although validation refuses such a shortcut.
    EXPECT_EQ(decodeHotKey(bytesOf(R"({"keyCode":65535,"modifiers":[],"displayString":""})")), hotKey(65535, {}));
}

TEST(HotKeyTest, MalformedRecordsDoNotDecode) {
    // One defect per document. 65536 is one past the 16-bit range and must fail rather than wrap
    // to 0, and one unknown modifier name rejects the whole record instead of being dropped.
    const char* documents[] = {
        R"({"modifiers":["command"],"displayString":"x"})",
        R"({"keyCode":9,"displayString":"x"})",
        R"({"keyCode":9,"modifiers":["command"]})",
        R"({"keyCode":9,"modifiers":["command","hyper"],"displayString":"x"})",
        R"({"keyCode":9,"modifiers":"command","displayString":"x"})",
        R"({"keyCode":9,"modifiers":[1],"displayString":"x"})",
        R"({"keyCode":"9","modifiers":[],"displayString":"x"})",
        R"({"keyCode":65536,"modifiers":[],"displayString":"x"})",
        R"({"keyCode":-1,"modifiers":[],"displayString":"x"})",
        R"({"keyCode":9.5,"modifiers":[],"displayString":"x"})",
        R"({"keyCode":9,"modifiers":[],"displayString":7})",
        R"([9,["command"],"x"])",
        R"({"keyCode":9,"modifiers":[],"displayString":"x")",
        "",
    };
    for (const char* document : documents) {
        EXPECT_FALSE(decodeHotKey(bytesOf(document))) << document;
    }
}

}  // namespace
}  // namespace corvale
