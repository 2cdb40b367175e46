#include "CorvaleCore/platform/XkbKeyNames.h"

#include "CorvaleCore/platform/GlobalShortcuts.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

// Keys by their position, named as on a US layout whatever the session's layout.
TEST(XkbKeyNamesTest, KeysAreNamedByWhatTheyTypeOnAUsLayout) {
    const std::pair<std::uint16_t, std::optional<std::string>> cases[] = {
        {KeyCodes::keyV, "v"},
        {KeyCodes::keyD, "d"},
        {18, "1"},
        {KeyCodes::functionKeys[0], "F1"},
        {KeyCodes::functionKeys[11], "F12"},
        {KeyCodes::returnKey, "Return"},
        {KeyCodes::space, "space"},
        {KeyCodes::leftArrow, "Left"},
        {KeyCodes::home, "Home"},
        {43, "comma"},
        // The function key has no PC key; 66 is no key at all.
        {63, std::nullopt},
        {66, std::nullopt},
    };
    for (const auto& [position, name] : cases)
        EXPECT_EQ(usKeysymNameForPosition(position), name) << position;
}

}  // namespace
}  // namespace corvale
