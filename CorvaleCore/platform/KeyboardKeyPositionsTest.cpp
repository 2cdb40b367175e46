#include "CorvaleCore/platform/KeyboardKeyPositions.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(KeyboardKeyPositionsTest, NamesThePositionOfTheDesktopsKeyCodes) {
    struct Case {
        std::uint32_t nativeKeyCode;
        std::optional<std::uint16_t> position;
    };
    const Case cases[] = {
        {55, 9},              // V
        {9, 53},              // Escape
        {67, 122},            // F1
        {113, 123},           // Left
        {0, std::nullopt},    // no native code known
        {8, std::nullopt},    // below the first evdev key
        {256, std::nullopt},  // beyond X11 key codes
        {0x1'0037, std::nullopt},
    };
    for (const Case& each : cases)
        EXPECT_EQ(keyPositionForNativeKeyCode(each.nativeKeyCode), each.position) << each.nativeKeyCode;
}

}  // namespace
}  // namespace corvale
