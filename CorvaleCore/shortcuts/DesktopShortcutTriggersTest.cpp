#include "CorvaleCore/shortcuts/DesktopShortcutTriggers.h"

#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/shortcuts/ShortcutDefaults.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using Modifier = HotKey::Modifier;

struct TriggerCase {
    HotKey hotKey;
    std::optional<std::string> portal;
    std::optional<std::string> sway;
};

// Each desktop's own order and names of the modifiers, whatever order the shortcut lists them in.
TEST(DesktopShortcutTriggersTest, ShortcutsAreWrittenAsTheDesktopWritesThem) {
    const TriggerCase cases[] = {
        {ShortcutDefaults::menuHotKey(), "SHIFT+LOGO+v", "bindsym Mod4+Shift+v exec corvale menu"},
        {ShortcutDefaults::pasteHotKey(), "CTRL+LOGO+v", "bindsym Mod4+Ctrl+v exec corvale menu"},
        {HotKey{KeyCodes::functionKeys[4], {Modifier::shift, Modifier::option, Modifier::control}, ""},
         "CTRL+ALT+SHIFT+F5", "bindsym Ctrl+Mod1+Shift+F5 exec corvale menu"},
        {HotKey{KeyCodes::space, {Modifier::option}, ""}, "ALT+space", "bindsym Mod1+space exec corvale menu"},
        // A position without a key has no name to write.
        {HotKey{66, {Modifier::command}, ""}, std::nullopt, std::nullopt},
    };
    for (const TriggerCase& c : cases) {
        EXPECT_EQ(DesktopShortcutTriggers::portalTrigger(c.hotKey), c.portal) << c.hotKey.keyCode;
        EXPECT_EQ(DesktopShortcutTriggers::swayBinding(c.hotKey, "corvale menu"), c.sway) << c.hotKey.keyCode;
    }
}

}  // namespace
}  // namespace corvale
