/*
 * Checks how shortcut modifiers become X masks, how the modifier that holds Num Lock is found, and
 * which lock states a grab has to cover. The modifier bits are spelled out here, so a wrong bit in
 * the code under test shows up as a mismatch. The Num Lock search runs on made-up mapping tables
 * that start out all zero, meaning nothing is bound, so no X display is needed.
 */
#include "CorvaleCore/platform/x11/X11KeyGrabs.h"

#include "CorvaleCore/platform/GlobalShortcuts.h"

#include <gtest/gtest.h>

namespace corvale::x11 {
namespace {

constexpr std::uint16_t shift = 0x01;
constexpr std::uint16_t lock = 0x02;
constexpr std::uint16_t control = 0x04;
constexpr std::uint16_t mod1 = 0x08;
constexpr std::uint16_t mod2 = 0x10;
constexpr std::uint16_t mod3 = 0x20;
constexpr std::uint16_t mod4 = 0x40;

TEST(X11KeyGrabsTest, ModifiersMapToTheirXModifiers) {
    EXPECT_EQ(x11ModifierMask(0), 0);
    EXPECT_EQ(x11ModifierMask(KeyCombinationModifier::command), mod4);
    EXPECT_EQ(x11ModifierMask(KeyCombinationModifier::option), mod1);
    EXPECT_EQ(x11ModifierMask(KeyCombinationModifier::control), control);
    EXPECT_EQ(x11ModifierMask(KeyCombinationModifier::shift), shift);
    EXPECT_EQ(x11ModifierMask(KeyCombinationModifier::command | KeyCombinationModifier::shift |
                              KeyCombinationModifier::option | KeyCombinationModifier::control),
              shortcutModifierMask);
}

/// Two key codes per modifier, from key code 8, with `keySymsPerKeyCode` symbols each.
struct Keyboard {
    ModifierMapping modifiers{.keyCodesPerModifier = 2, .keyCodes = std::vector<std::uint8_t>(16, 0)};
    KeyboardMapping keyboard{.firstKeyCode = 8, .keySymsPerKeyCode = 2, .keySyms = std::vector<std::uint32_t>(200, 0)};

    void bind(int modifierIndex, int slot, std::uint8_t keyCode) {
        // Each modifier owns two neighbouring entries, so bind(5, 1, 90) writes entry 5 * 2 + 1 =
        // 11. The modifier index must stay within 0 to 7 and the slot within 0 to 1.
        modifiers.keyCodes[static_cast<std::size_t>(modifierIndex * 2 + slot)] = keyCode;
    }
    void setSym(std::uint8_t keyCode, int level, std::uint32_t keySym) {
        // Key code 77 at level 0 lands on entry (77 - 8) * 2 = 138. The 200 entries cover key
        // codes 8 to 107, and the caller must stay within them.
        keyboard.keySyms[static_cast<std::size_t>((keyCode - 8) * 2 + level)] = keySym;
    }
};

TEST(X11KeyGrabsTest, NumLockIsFoundWhereverTheKeymapPutsIt) {
    Keyboard usual;
    usual.setSym(77, 0, numLockKeySym);
    usual.bind(4, 0, 77);  // Mod2
    EXPECT_EQ(numLockMask(usual.modifiers, usual.keyboard), mod2);

    Keyboard secondLevelOnMod3;
    secondLevelOnMod3.setSym(90, 1, numLockKeySym);
    secondLevelOnMod3.bind(5, 1, 90);
    EXPECT_EQ(numLockMask(secondLevelOnMod3.modifiers, secondLevelOnMod3.keyboard), mod3);

    // Num Lock on a modifier that tells shortcuts apart, or on Lock, is never ignored.
    Keyboard onMod4;
    onMod4.setSym(77, 0, numLockKeySym);
    onMod4.bind(6, 0, 77);
    // The same key is bound to Lock as well, so the result is 0 only if both modifiers are passed
    // over.
    onMod4.bind(1, 0, 77);
    EXPECT_EQ(numLockMask(onMod4.modifiers, onMod4.keyboard), 0);

    Keyboard none;
    none.setSym(77, 0, numLockKeySym);  // a Num Lock key bound to no modifier
    EXPECT_EQ(numLockMask(none.modifiers, none.keyboard), 0);

    // Key codes outside the keyboard mapping are skipped, not read.
    Keyboard outside;
    outside.bind(4, 0, 250);
    outside.bind(4, 1, 3);
    EXPECT_EQ(numLockMask(outside.modifiers, outside.keyboard), 0);
    // Default mappings hold no entries and have zero as both of their per-key counts.
    EXPECT_EQ(numLockMask({}, {}), 0);
}

TEST(X11KeyGrabsTest, GrabsCoverEveryLockState) {
    // Whole vectors are compared, so the order of the variants counts too.
    EXPECT_EQ(lockVariants(0), (std::vector<std::uint16_t>{0, lock}));
    EXPECT_EQ(lockVariants(mod2), (std::vector<std::uint16_t>{0, lock, mod2, static_cast<std::uint16_t>(mod2 | lock)}));
}

}  // namespace
}  // namespace corvale::x11
