#include "CorvaleCore/platform/wayland/WaylandToplevelList.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace corvale::wayland {
namespace {

using Change = std::function<void(WaylandToplevelList&)>;

Change appId(WaylandToplevelList::Handle handle, std::string id) {
    return [=](WaylandToplevelList& list) { list.setPendingAppId(handle, id); };
}
Change activated(WaylandToplevelList::Handle handle, bool active) {
    return [=](WaylandToplevelList& list) { list.setPendingActivated(handle, active); };
}
Change done(WaylandToplevelList::Handle handle) {
    return [=](WaylandToplevelList& list) { list.commit(handle); };
}
Change closed(WaylandToplevelList::Handle handle) {
    return [=](WaylandToplevelList& list) { list.close(handle); };
}

TEST(WaylandToplevelListTest, TheFrontIsTheActiveWindowOnceItsChangesAreDone) {
    const struct {
        const char* name;
        std::vector<Change> changes;
        std::optional<std::string> front;
    } cases[] = {
        {"nothing listed", {}, std::nullopt},
        {"pending until done", {appId(1, "org.keepassxc.KeePassXC"), activated(1, true)}, std::nullopt},
        {"active once done",
         {appId(1, "org.keepassxc.KeePassXC"), activated(1, true), done(1)},
         "org.keepassxc.KeePassXC"},
        {"an inactive window is no front", {appId(1, "firefox"), done(1)}, std::nullopt},
        {"the last activated of two",
         {appId(1, "firefox"), activated(1, true), done(1), appId(2, "foot"), activated(2, true), done(2)},
         "foot"},
        {"focus moves back",
         {appId(1, "firefox"), activated(1, true), done(1), appId(2, "foot"), activated(2, true), done(2),
          activated(2, false), done(2), activated(1, true), done(1)},
         "firefox"},
        {"a state change keeps the app id", {appId(1, "firefox"), done(1), activated(1, true), done(1)}, "firefox"},
        {"the active window closed", {appId(1, "firefox"), activated(1, true), done(1), closed(1)}, std::nullopt},
        {"closed before done", {appId(1, "firefox"), activated(1, true), closed(1), done(1)}, std::nullopt},
        {"an active window without an app id", {activated(1, true), done(1)}, std::nullopt},
        // The keyboard went to a surface that is no window (a menu or launcher over the desktop).
        {"no window active: the last one active stays in front",
         {appId(1, "firefox"), activated(1, true), done(1), activated(1, false), done(1), appId(2, "foot"),
          activated(2, true), done(2), activated(2, false), done(2)},
         "foot"},
        {"no window active, and the last one active closed",
         {appId(1, "firefox"), activated(1, true), done(1), activated(1, false), done(1), appId(2, "foot"),
          activated(2, true), done(2), activated(2, false), done(2), closed(2)},
         "firefox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaylandToplevelList list;
        for (const Change& change : c.changes)
            change(list);
        EXPECT_EQ(list.frontAppId(), c.front);
    }
}

}  // namespace
}  // namespace corvale::wayland
