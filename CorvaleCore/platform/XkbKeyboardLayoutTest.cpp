/*
 * Checks the layout table against keymaps compiled from the installed XKB data, so no display is
 * needed. The cases cover the text of each group, dead keys, and the paste key that
 * `PasteKeyResolver` picks from the resulting table. The expected key codes are evdev codes plus
 * 8, as XKB counts them: V is 47 + 8 = 55.
 */
#include "CorvaleCore/platform/XkbKeyboardLayout.h"

#include "CorvaleCore/paste/PasteKeyResolver.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace corvale {
namespace {

/// A keymap compiled from the system's XKB data, as setxkbmap would make it.
struct Keymap {
    // Leaves `keymap` null when the layout cannot be compiled, so each test asserts on it before
    // use.
    explicit Keymap(const char* layout, const char* variant = "") {
        const xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
        keymap = xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~Keymap() { xkb_keymap_unref(keymap); }
    // A copy would release the same keymap a second time.
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    // Members are initialised before the constructor's body runs, so the context is ready when the
    // keymap is compiled from it.
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                       xkb_context_unref};
    xkb_keymap* keymap = nullptr;
};

// The result points into `layout`, which must outlive it; null when the position has no entry.
const KeyboardLayout::Key* keyAt(const KeyboardLayout& layout, std::uint16_t position) {
    for (const auto& key : layout.keys) {
        if (key.position == position) return &key;
    }
    return nullptr;
}

TEST(XkbKeyboardLayoutTest, KeysCarryWhatTheyTypeInEveryGroup) {
    const Keymap keymap("us,ru");
    ASSERT_NE(keymap.keymap, nullptr) << "the XKB data (package xkb-data) is missing";
    const KeyboardLayout layout = keyboardLayoutOf(keymap.keymap, 1);
    EXPECT_EQ(layout.currentGroup, 1u);
    // Left Control is evdev code 29, and 29 + 8 = 37.
    EXPECT_EQ(layout.controlKeyCode, 37);

    const auto* v = keyAt(layout, 9);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->keyCode, 55);
    EXPECT_EQ(v->textByGroup, (std::vector<std::string>{"v", "\xD0\xBC"}));  // v, м
    // Modifiers type nothing.
    const auto* shift = keyAt(layout, 56);
    ASSERT_NE(shift, nullptr);
    EXPECT_EQ(shift->textByGroup, (std::vector<std::string>{"", ""}));
    // Strictly rising positions also prove that no position is listed twice.
    for (std::size_t index = 1; index < layout.keys.size(); ++index)
        EXPECT_LT(layout.keys[index - 1].position, layout.keys[index].position);
}

TEST(XkbKeyboardLayoutTest, DeadKeysTypeNothing) {
    const Keymap keymap("us", "intl");  // the apostrophe key is a dead acute accent
    ASSERT_NE(keymap.keymap, nullptr);
    const KeyboardLayout layout = keyboardLayoutOf(keymap.keymap, 0);
    const auto* apostrophe = keyAt(layout, 39);
    ASSERT_NE(apostrophe, nullptr);
    EXPECT_EQ(apostrophe->textByGroup, (std::vector<std::string>{""}));
}

// A variant list pairs with the layout list by place: ",dvorak" leaves "ru" plain and gives Dvorak
// to "us". With group 0, the Russian one, in use, the v is then found in the second group, on key
// 60.
TEST(XkbKeyboardLayoutTest, PasteKeyFollowsTheLayout) {
    struct Case {
        const char* layout;
        const char* variant;
        std::uint32_t group;
        std::optional<std::uint8_t> keyCode;
    };
    const Case cases[] = {
        {"us", "", 0, 55},           {"de", "", 0, 55}, {"us", "dvorak", 0, 60},  // v on the key of US "."
        {"fr", "bepo", 0, 30},                                                    // v on the key of US "u"
        {"us,ru", "", 1, 55},  // no v in Cyrillic: the Latin group's key
        {"ru,us", ",dvorak", 0, 60},
    };
    for (const Case& c : cases) {
        const Keymap keymap(c.layout, c.variant);
        ASSERT_NE(keymap.keymap, nullptr) << c.layout << "(" << c.variant << ")";
        EXPECT_EQ(PasteKeyResolver::keyCode(keyboardLayoutOf(keymap.keymap, c.group)), c.keyCode)
            << c.layout << "(" << c.variant << ")";
    }
}

}  // namespace
}  // namespace corvale
