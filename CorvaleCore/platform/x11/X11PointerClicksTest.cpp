/*
 * Checks the two functions that turn an X event into a click, using events built in memory, so no
 * X server is needed. One test runs isClickButton over a table of button numbers. The other gives
 * rawButtonPress a matching event, then variants that each change one field from a press that
 * would be accepted.
 */
#include "CorvaleCore/platform/x11/X11PointerClicks.h"

#include <gtest/gtest.h>
#include <xcb/xinput.h>

#include <array>
#include <cstring>

namespace corvale::x11 {
namespace {

// The server assigns extension opcodes at run time, so the test may choose its own value; one more
// than it still fits in the byte.
constexpr std::uint8_t inputOpcode = 131;

TEST(X11PointerClicks, EveryButtonButTheWheelIsAClick) {
    struct Case {
        std::uint32_t button;
        bool click;
    };
    // Both edges of the wheel's range are covered: 3 and 8 count, 4 and 7 do not.
    const std::array<Case, 10> cases{{{1, true},
                                      {2, true},
                                      {3, true},
                                      {4, false},
                                      {5, false},
                                      {6, false},
                                      {7, false},
                                      {8, true},
                                      {9, true},
                                      {0, false}}};
    for (const Case& c : cases)
        EXPECT_EQ(isClickButton(c.button), c.click) << "button " << c.button;
}

/// A raw event of the input extension as the server sends it: a generic event with the extension's
/// opcode and the event type.
xcb_input_raw_button_press_event_t rawEvent(std::uint8_t extension, std::uint16_t eventType, std::uint32_t detail) {
    xcb_input_raw_button_press_event_t event;
    // Fields not set below would otherwise hold indeterminate bytes.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_GE_GENERIC;
    event.extension = extension;
    event.event_type = eventType;
    event.detail = detail;
    return event;
}

TEST(X11PointerClicks, OnlyRawButtonPressesOfTheInputExtensionCarryAButton) {
    const auto press = rawEvent(inputOpcode, XCB_INPUT_RAW_BUTTON_PRESS, 3);
    EXPECT_EQ(rawButtonPress(reinterpret_cast<const xcb_generic_event_t&>(press), inputOpcode), 3u);

    // Sent by another client (the high bit of the type) it is still the server's event layout.
    auto sent = press;
    // The generic type 35 becomes 163 here, so a plain comparison without masking the high bit
    // would miss it.
    sent.response_type |= 0x80;
    EXPECT_EQ(rawButtonPress(reinterpret_cast<const xcb_generic_event_t&>(sent), inputOpcode), 3u);

    const auto release = rawEvent(inputOpcode, XCB_INPUT_RAW_BUTTON_RELEASE, 3);
    EXPECT_EQ(rawButtonPress(reinterpret_cast<const xcb_generic_event_t&>(release), inputOpcode), std::nullopt);
    const auto otherExtension = rawEvent(inputOpcode + 1, XCB_INPUT_RAW_BUTTON_PRESS, 1);
    EXPECT_EQ(rawButtonPress(reinterpret_cast<const xcb_generic_event_t&>(otherExtension), inputOpcode), std::nullopt);
    auto corePress = rawEvent(inputOpcode, XCB_INPUT_RAW_BUTTON_PRESS, 1);
    // Opcode and event type still match, so only the response type can cause the refusal.
    corePress.response_type = XCB_BUTTON_PRESS;
    EXPECT_EQ(rawButtonPress(reinterpret_cast<const xcb_generic_event_t&>(corePress), inputOpcode), std::nullopt);
}

}  // namespace
}  // namespace corvale::x11
