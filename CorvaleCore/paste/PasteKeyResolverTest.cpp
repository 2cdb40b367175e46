/*
 * Tests the search for the paste key and the keystroke built from it. Small hand-made layouts
 * check which key wins within a group and across groups. The simulator tests then compare whole
 * event lists, first from plain arguments and then through a scripted keyboard that records what
 * was posted.
 */
#include "CorvaleCore/paste/PasteKeyResolver.h"

#include "CorvaleCore/paste/KeySimulator.h"
#include "tests/support/ScriptedKeyboard.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using Key = KeyboardLayout::Key;

// The 37 is the Control key's code, which the simulator needs and the resolver does not read. Each
// key is given as position, key code and its text per group.
KeyboardLayout layoutOf(std::vector<Key> keys, std::uint32_t currentGroup = 0) {
    return KeyboardLayout{currentGroup, std::move(keys), 37};
}

// The expected value is a key code, not a position: in the case with {3, 90} and {9, 55} both keys
// type "v", and 90 wins because position 3 comes first.
TEST(PasteKeyResolverTest, FindsTheLowestKeyThatTypesExactlyV) {
    struct Case {
        const char* name;
        KeyboardLayout layout;
        std::optional<std::uint8_t> keyCode;
    };
    const Case cases[] = {
        {"US", layoutOf({{8, 54, {"c"}}, {9, 55, {"v"}}, {11, 56, {"b"}}}), 55},
        {"v elsewhere, as on Dvorak", layoutOf({{9, 55, {"k"}}, {47, 60, {"v"}}}), 60},
        {"capital V counts", layoutOf({{9, 55, {"V"}}}), 55},
        {"two keys: the lower position wins", layoutOf({{9, 55, {"v"}}, {47, 60, {"v"}}}), 55},
        {"lower position wins over lower key code", layoutOf({{3, 90, {"v"}}, {9, 55, {"v"}}}), 90},
        {"v with a second character does not count", layoutOf({{9, 55, {"v\xCC\x81"}}, {47, 60, {"v"}}}), 60},
        {"dead key types nothing", layoutOf({{9, 55, {""}}}), std::nullopt},
        {"no v at all", layoutOf({{8, 54, {"c"}}, {11, 56, {"b"}}}), std::nullopt},
        {"no keys", layoutOf({}), std::nullopt},
        {"a non-ASCII letter is not v", layoutOf({{9, 55, {"\xD0\xBC"}}}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasteKeyResolver::keyCode(c.layout), c.keyCode) << c.name;
}

TEST(PasteKeyResolverTest, CurrentGroupFirstThenTheOthersInOrder) {
    // A Latin group and a Cyrillic one, and a third Latin one that has v elsewhere.
    const std::vector<Key> keys{{9, 55, {"v", "\xD0\xBC", "w"}}, {47, 60, {".", "\xD1\x8E", "v"}}};
    // Key 55 has "v" in group 0 and key 60 has it in group 2. With group 2 in use the answer is 60
    // although group 0 also has a match, so the current group really goes first.
    EXPECT_EQ(PasteKeyResolver::keyCode(layoutOf(keys, 0)), 55);
    EXPECT_EQ(PasteKeyResolver::keyCode(layoutOf(keys, 2)), 60);
    // The Cyrillic group has no v: the first group that has one gives the key.
    EXPECT_EQ(PasteKeyResolver::keyCode(layoutOf(keys, 1)), 55);
}

// The whole list is compared, since the order matters as much as the keys: Control must be down
// before key 55 goes down and stay down until it is up.
TEST(KeySimulatorTest, PasteEventsAreControlAroundTheKey) {
    const KeyboardLayout layout = testing::ScriptedKeyboard::usLayout();
    EXPECT_EQ(KeySimulator::makePasteEvents(layout, 55),
              (std::vector<KeyEvent>{{37, true}, {55, true}, {55, false}, {37, false}}));
    EXPECT_EQ(KeySimulator::makePasteEvents(layout, std::nullopt), std::nullopt);
    // Held Shift (50) and Alt (64) are let go around the keystroke and held again after it.
    const std::uint8_t held[] = {50, 64};
    EXPECT_EQ(KeySimulator::makePasteEvents(layout, 55, held),
              (std::vector<KeyEvent>{
                  {50, false}, {64, false}, {37, true}, {55, true}, {55, false}, {37, false}, {50, true}, {64, true}}));
    // The key code is valid here, so the missing Control key alone causes the refusal.
    KeyboardLayout withoutControl = layout;
    withoutControl.controlKeyCode.reset();
    EXPECT_EQ(KeySimulator::makePasteEvents(withoutControl, 55), std::nullopt);
}

// Each posted list is recorded as one element, so the count shows both that a keystroke goes out
// in a single call and that a refused paste posts nothing.
TEST(KeySimulatorTest, PastePostsOnlyWhatItCanMake) {
    testing::ScriptedKeyboard keyboard;
    EXPECT_TRUE(KeySimulator::paste(keyboard));
    ASSERT_EQ(keyboard.posted.size(), 1u);
    EXPECT_EQ(keyboard.posted[0], (std::vector<KeyEvent>{{37, true}, {55, true}, {55, false}, {37, false}}));

    // Only the ends are checked: key 50 is let go before anything else and pressed again last.
    keyboard.heldKeys = {50};
    EXPECT_TRUE(KeySimulator::paste(keyboard));
    ASSERT_EQ(keyboard.posted.size(), 2u);
    EXPECT_EQ(keyboard.posted[1].front(), (KeyEvent{50, false}));
    EXPECT_EQ(keyboard.posted[1].back(), (KeyEvent{50, true}));

    // This layout can be read but has no "v"; the next step removes the layout altogether. Both
    // must fail without a fall-back key.
    keyboard.layout = layoutOf({{8, 54, {"c"}}});
    EXPECT_FALSE(KeySimulator::paste(keyboard));
    keyboard.layout.reset();
    EXPECT_FALSE(KeySimulator::paste(keyboard));
    // The usable layout is put back first, so the missing permission is the only reason left to
    // fail.
    keyboard.layout = testing::ScriptedKeyboard::usLayout();
    keyboard.mayPost = false;
    EXPECT_FALSE(KeySimulator::ensureAccessibility(keyboard));
    EXPECT_FALSE(KeySimulator::paste(keyboard));
    // Still the two successful pastes: none of the three refused ones posted anything.
    EXPECT_EQ(keyboard.posted.size(), 2u);
}

}  // namespace
}  // namespace corvale
