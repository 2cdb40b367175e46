/*
 * Checks which refreshes workspaceEventEffect asks for when it is given one raw X event: the front
 * window, the application list, a newly created top level, or nothing. Small builders fill the
 * event structures in memory, so the tests need no X server. One test walks a table of events with
 * a fixed root and front window; the other covers the state in which there is no front window.
 */
#include "CorvaleCore/platform/x11/X11WorkspaceWatcher.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvale::x11 {
namespace {

constexpr xcb_window_t root = 0x100;
// Two different windows let the table show that the same property change counts on the front
// window and is ignored on another one.
constexpr xcb_window_t frontWindow = 0x400001;
constexpr xcb_window_t otherWindow = 0x500001;
// A real server hands out atom numbers at run time, so any values do here, provided that they
// differ from each other and from the predefined XCB_ATOM_WM_CLASS. Two equal ones would let a
// case pass through the wrong comparison.
const WorkspaceAtoms atoms{.activeWindow = 301,
                           .clientList = 302,
                           .wmPid = 303,
                           .gtkApplicationId = 304,
                           .kdeDesktopFile = 305,
                           .wmState = 306,
                           .supportingWmCheck = 307};
// Deliberately outside the set above: a change of this property must have no effect, on the root
// or on the front window.
constexpr xcb_atom_t windowName = 399;

// Copies the bytes instead of casting the pointer, which would break the aliasing rules. The
// assertion keeps the copy inside the result, and bytes that the specific event does not cover
// stay zero.
template <typename Event>
xcb_generic_event_t generic(const Event& event) {
    static_assert(sizeof(Event) <= sizeof(xcb_generic_event_t));
    xcb_generic_event_t result{};
    std::memcpy(&result, &event, sizeof event);
    return result;
}

xcb_generic_event_t property(xcb_window_t window, xcb_atom_t atom) {
    xcb_property_notify_event_t event{};
    event.response_type = XCB_PROPERTY_NOTIFY;
    event.window = window;
    event.atom = atom;
    return generic(event);
}

xcb_generic_event_t created(xcb_window_t parent, xcb_window_t window, bool sentByClient = false) {
    xcb_create_notify_event_t event{};
    // X sets the top bit of the response type on events that a client sent with SendEvent, so 16
    // becomes 0x90. The table expects the same effect either way, which holds only if the bit is
    // masked off before the type is compared.
    event.response_type = XCB_CREATE_NOTIFY | (sentByClient ? 0x80 : 0);
    event.parent = parent;
    event.window = window;
    return generic(event);
}

// Every field but the type stays zero, which is enough for cases that the type alone decides. Type
// 0 is how xcb marks an error.
xcb_generic_event_t ofType(std::uint8_t type) {
    xcb_generic_event_t event{};
    event.response_type = type;
    return event;
}

TEST(X11WorkspaceWatcherTest, WhatEachEventMeans) {
    struct Case {
        std::string name;
        xcb_generic_event_t event;
        WorkspaceEventEffect expected;
    };
    const WorkspaceEventEffect front{.frontMayHaveChanged = true};
    const WorkspaceEventEffect both{.frontMayHaveChanged = true, .applicationsMayHaveChanged = true};
    const WorkspaceEventEffect list{.applicationsMayHaveChanged = true};
    // For created windows the parent decides: a child of the root is reported as a new top level,
    // a child of another window gives no effect.
    const std::vector<Case> cases = {
        {"active window property", property(root, atoms.activeWindow), front},
        {"client list property", property(root, atoms.clientList), list},
        {"another root property", property(root, windowName), {}},
        {"the front window's WM_CLASS", property(frontWindow, XCB_ATOM_WM_CLASS), both},
        {"the front window's process", property(frontWindow, atoms.wmPid), both},
        {"the front window's GTK application id", property(frontWindow, atoms.gtkApplicationId), both},
        {"the front window's WM_STATE", property(frontWindow, atoms.wmState), both},
        {"the front window's title", property(frontWindow, windowName), {}},
        {"another window's WM_CLASS", property(otherWindow, XCB_ATOM_WM_CLASS), {}},
        {"focus in", ofType(XCB_FOCUS_IN), front},
        {"focus out", ofType(XCB_FOCUS_OUT), front},
        {"map", ofType(XCB_MAP_NOTIFY), both},
        {"unmap", ofType(XCB_UNMAP_NOTIFY), both},
        {"destroy", ofType(XCB_DESTROY_NOTIFY), both},
        {"reparent", ofType(XCB_REPARENT_NOTIFY), both},
        {"a new top level", created(root, otherWindow), {.newTopLevel = otherWindow}},
        {"a new top level, sent by a client", created(root, otherWindow, true), {.newTopLevel = otherWindow}},
        {"a new child window", created(otherWindow, 0x500002), {}},
        {"configure", ofType(XCB_CONFIGURE_NOTIFY), {}},
        {"an error", ofType(0), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workspaceEventEffect(c.event, root, atoms, frontWindow), c.expected) << c.name;
}

TEST(X11WorkspaceWatcherTest, NoFrontWindowWatchesNoWindowProperties) {
    // The event's window and the front window are equal here, both being XCB_WINDOW_NONE, so a
    // bare comparison would take this for a change of the front window. The expected empty effect
    // pins that "none" matches nothing.
    EXPECT_EQ(workspaceEventEffect(property(XCB_WINDOW_NONE, XCB_ATOM_WM_CLASS), root, atoms, XCB_WINDOW_NONE),
              WorkspaceEventEffect{});
}

}  // namespace
}  // namespace corvale::x11
