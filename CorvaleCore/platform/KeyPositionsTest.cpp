#include "CorvaleCore/platform/KeyPositions.h"

#include <gtest/gtest.h>

#include <set>

namespace corvale {
namespace {

TEST(KeyPositionsTest, MapsPositionsToTheKeyInTheSamePlace) {
    struct Case {
        std::uint16_t position;
        std::optional<std::uint8_t> keyCode;
    };
    // Key codes as the evdev key-code set of an X server names them (xkbcomp -xkb :0 shows them).
    const Case cases[] = {
        {0, 38},              // A
        {9, 55},              // V
        {10, 94},             // the ISO key right of left Shift
        {36, 36},             // Return
        {50, 49},             // the key left of 1
        {49, 65},             // space
        {122, 67},            // F1
        {126, 111},           // up arrow
        {52, std::nullopt},   // no PC key at this position
        {63, std::nullopt},   // the function key
        {127, std::nullopt},  // past the last key
        {500, std::nullopt},  // outside the numbering
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(xkbKeyCodeForPosition(testCase.position), testCase.keyCode) << testCase.position;
    }
}

TEST(KeyPositionsTest, KeyCodesLeadBackToTheirPosition) {
    std::set<std::uint16_t> evdevCodes;
    for (const KeyPosition& key : keyPositions()) {
        EXPECT_TRUE(evdevCodes.insert(key.evdevCode).second) << "two positions share key " << key.evdevCode;
        const std::optional<std::uint8_t> keyCode = xkbKeyCodeForPosition(key.position);
        ASSERT_TRUE(keyCode) << key.position;
        EXPECT_EQ(positionForXkbKeyCode(*keyCode), key.position);
    }
    EXPECT_EQ(positionForXkbKeyCode(0), std::nullopt);
    EXPECT_EQ(positionForXkbKeyCode(7), std::nullopt);
    EXPECT_EQ(positionForXkbKeyCode(255), std::nullopt);
}

}  // namespace
}  // namespace corvale
