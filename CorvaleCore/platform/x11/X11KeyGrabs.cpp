/*
 * Works out X modifier masks from plain data, without a connection. The mask of a combination and
 * the bit found for Num Lock meet in the grabs: each lock variant is added to the combination's
 * own modifiers.
 */
#include "CorvaleCore/platform/x11/X11KeyGrabs.h"

#include "CorvaleCore/platform/GlobalShortcuts.h"

#include <xcb/xcb.h>

namespace corvale::x11 {

namespace {

constexpr std::size_t modifierCount = 8;

}  // namespace

std::uint16_t x11ModifierMask(std::uint32_t combinationModifiers) {
    std::uint16_t mask = 0;
    if ((combinationModifiers & KeyCombinationModifier::command) != 0) mask |= XCB_MOD_MASK_4;
    if ((combinationModifiers & KeyCombinationModifier::option) != 0) mask |= XCB_MOD_MASK_1;
    if ((combinationModifiers & KeyCombinationModifier::control) != 0) mask |= XCB_MOD_MASK_CONTROL;
    if ((combinationModifiers & KeyCombinationModifier::shift) != 0) mask |= XCB_MOD_MASK_SHIFT;
    return mask;
}

std::uint16_t numLockMask(const ModifierMapping& modifiers, const KeyboardMapping& keyboard) {
    const auto hasNumLock = [&](std::uint8_t keyCode) {
        // Key code 0 marks an empty slot of the modifier mapping.
        if (keyCode == 0 || keyCode < keyboard.firstKeyCode || keyboard.keySymsPerKeyCode == 0) return false;
        // With 8 as the first key code and 4 symbols for each key, key code 77 has its symbols at
        // 276 to 279.
        const std::size_t first =
            static_cast<std::size_t>(keyCode - keyboard.firstKeyCode) * keyboard.keySymsPerKeyCode;
        for (std::size_t level = 0; level < keyboard.keySymsPerKeyCode; ++level) {
            if (first + level < keyboard.keySyms.size() && keyboard.keySyms[first + level] == numLockKeySym)
                return true;
        }
        return false;
    };
    const std::size_t perModifier = modifiers.keyCodesPerModifier;
    for (std::size_t modifier = 0; modifier < modifierCount; ++modifier) {
        const auto mask = static_cast<std::uint16_t>(1U << modifier);
        // A bit used by shortcuts or Caps Lock cannot also serve as the Num Lock state, or the two
        // could not be told apart.
        if ((mask & (shortcutModifierMask | XCB_MOD_MASK_LOCK)) != 0) continue;
        for (std::size_t slot = 0; slot < perModifier; ++slot) {
            // With 4 slots for each modifier, modifier 4 (mask 0x10) has slots 16 to 19.
            const std::size_t index = modifier * perModifier + slot;
            if (index < modifiers.keyCodes.size() && hasNumLock(modifiers.keyCodes[index])) return mask;
        }
    }
    return 0;
}

// A Num Lock mask of 0x10 gives 0, 0x02, 0x10 and 0x12. For 0 the last two are left out, since
// they would repeat the first two.
std::vector<std::uint16_t> lockVariants(std::uint16_t numLockMask) {
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (numLockMask != 0) {
        variants.push_back(numLockMask);
        variants.push_back(static_cast<std::uint16_t>(numLockMask | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

}  // namespace corvale::x11
