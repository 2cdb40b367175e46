/*
 * Finds the window in front, the application windows and their identity facts by querying the X
 * server. What the window manager publishes on the root comes first; without it the code falls
 * back on the input focus or the root's children, and clientWindowOf() descends from a frame to
 * the application's own window. Window data is not cached, and a window may vanish between two
 * requests: a failed reply then becomes an unset property, an empty child list or no window.
 * Sending a property request and collecting its reply are separate helpers so that readFacts() can
 * batch them.
 */
#include "CorvaleCore/platform/x11/X11WindowTree.h"

#include <array>
#include <string_view>

namespace corvale::x11 {
namespace {

// A tree deeper than this is not a real desktop's; the bound guards against a hostile one.
constexpr int maximumTreeDepth = 64;
// How far below a top level a window manager's frame keeps the client window.
constexpr int maximumFrameDepth = 3;

// The length argument counts 4-byte units: 16384 * 4 = 65536 bytes. The 0 before the window leaves
// the property in place after reading.
xcb_get_property_cookie_t requestProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    // 64 KiB of property data is far beyond any identifier; longer values are cut, not trusted.
    return xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 16384);
}

PropertyValue propertyReply(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    return propertyValueOf(reply.get());
}

XcbReply<xcb_query_tree_reply_t> queryTree(xcb_connection_t* connection, xcb_window_t window) {
    return XcbReply<xcb_query_tree_reply_t>(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
}

// Copies the identifiers, because the child array lies inside the reply and goes away with it.
std::vector<xcb_window_t> childrenOf(const XcbReply<xcb_query_tree_reply_t>& tree) {
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

}  // namespace

WorkspaceAtoms WorkspaceAtoms::intern(X11Connection& connection) {
    // The order must match the fields of WorkspaceAtoms, which the return statement fills by
    // position.
    constexpr std::array<std::string_view, 7> names{
        "_NET_ACTIVE_WINDOW",      "_NET_CLIENT_LIST",         "_NET_WM_PID",
        "_GTK_APPLICATION_ID",     "_KDE_NET_WM_DESKTOP_FILE", "WM_STATE",
        "_NET_SUPPORTING_WM_CHECK"};
    const std::vector<xcb_atom_t> atoms = connection.atoms(names);
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6]};
}

X11WindowTree::X11WindowTree(X11Connection& connection, const WorkspaceAtoms& atoms, std::string localHost)
    : connection_(connection), atoms_(atoms), localHost_(std::move(localHost)) {}

PropertyValue X11WindowTree::property(xcb_window_t window, xcb_atom_t property) {
    return propertyReply(connection_.get(), requestProperty(connection_.get(), window, property));
}

// The server reports a missing property with type None. The parameter hides the method of the same
// name, hence this->.
bool X11WindowTree::hasProperty(xcb_window_t window, xcb_atom_t property) {
    return this->property(window, property).type != XCB_ATOM_NONE;
}

std::optional<xcb_window_t> X11WindowTree::frontWindow() {
    const ActiveWindow active = activeWindowOf(property(connection_.root(), atoms_.activeWindow));
    // A set property settles the matter even when it names no window; the focus is asked only when
    // the property is unset.
    if (active.isSet) return active.window;
    xcb_connection_t* connection = connection_.get();
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // None and PointerRoot are special focus values, not windows that could be looked up; focus on
    // the root belongs to no application.
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == connection_.root()) {
        return std::nullopt;
    }
    // The focus may sit on a window nested deep inside the application, so the search climbs to
    // the top level and then descends to the client window.
    const std::optional<xcb_window_t> topLevel = topLevelOf(focus->focus);
    if (!topLevel) return std::nullopt;
    return clientWindowOf(*topLevel);
}

// Climbs one parent per query. For root > frame > client, the client's parent is the frame, the
// frame's parent is the root, and the frame is returned after two queries. The root has no parent
// and comes back as itself.
std::optional<xcb_window_t> X11WindowTree::topLevelOf(xcb_window_t window) {
    for (int depth = 0; depth < maximumTreeDepth; ++depth) {
        const XcbReply<xcb_query_tree_reply_t> tree = queryTree(connection_.get(), window);
        if (!tree) return std::nullopt;
        if (tree->parent == connection_.root() || tree->parent == XCB_WINDOW_NONE) return window;
        window = tree->parent;
    }
    return std::nullopt;
}

// The window that carries the application's properties below a top-level window: the top level
// itself without a window manager, a child of the frame with one (marked by WM_STATE).
xcb_window_t X11WindowTree::clientWindowOf(xcb_window_t topLevel) {
    // WM_CLASS is enough at the top level, since without a window manager nothing may have set
    // WM_STATE. Below it only WM_STATE counts, so that a toolkit's inner window is not mistaken
    // for the client.
    if (hasProperty(topLevel, atoms_.wmState) || hasProperty(topLevel, XCB_ATOM_WM_CLASS)) return topLevel;
    // Searches level by level, so the shallowest marked window wins. When none is marked within
    // the depth limit, the top level itself is the answer, and callers always get a window.
    std::vector<xcb_window_t> level{topLevel};
    for (int depth = 0; depth < maximumFrameDepth && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (const xcb_window_t window : level) {
            for (const xcb_window_t child : childrenOf(queryTree(connection_.get(), window))) {
                if (hasProperty(child, atoms_.wmState)) return child;
                next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return topLevel;
}

bool X11WindowTree::windowManagerPresent() {
    // A window manager that ended can leave its property on the root. The named window must
    // therefore carry the same property pointing to itself: root names 0x200, and 0x200 must name
    // 0x200. If that window is gone, the second read is empty and the answer is false.
    const auto check = propertyWindows(property(connection_.root(), atoms_.supportingWmCheck));
    if (check.empty()) return false;
    const auto confirmation = propertyWindows(property(check.front(), atoms_.supportingWmCheck));
    return !confirmation.empty() && confirmation.front() == check.front();
}

std::vector<xcb_window_t> X11WindowTree::clientWindows() {
    xcb_connection_t* connection = connection_.get();
    const PropertyValue list = property(connection_.root(), atoms_.clientList);
    // An empty list of the right type is a valid answer and does not lead to the fallback.
    if (list.type == XCB_ATOM_WINDOW) return propertyWindows(list);
    const std::vector<xcb_window_t> children = childrenOf(queryTree(connection, connection_.root()));
    // All attribute requests are sent before the first reply is awaited; cookies[i] belongs to
    // children[i].
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(children.size());
    for (const xcb_window_t child : children)
        cookies.push_back(xcb_get_window_attributes(connection, child));
    std::vector<xcb_window_t> windows;
    for (std::size_t index = 0; index < children.size(); ++index) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, cookies[index], nullptr));
        // Leaves out windows that vanished, are not viewable, or bypass the window manager, as
        // menus and tooltips do.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect) {
            windows.push_back(children[index]);
        }
    }
    // Done after the filter, because the map state and the override flag were read from the top
    // levels, not from the clients inside them.
    for (xcb_window_t& window : windows)
        window = clientWindowOf(window);
    return windows;
}

std::vector<WindowFacts> X11WindowTree::readFacts(const std::vector<xcb_window_t>& windows) {
    xcb_connection_t* connection = connection_.get();
    // The reply loop below picks the cookies by position, so a change of order here must be made
    // there too.
    const std::array<xcb_atom_t, 5> properties{atoms_.gtkApplicationId, atoms_.kdeDesktopFile, XCB_ATOM_WM_CLASS,
                                               atoms_.wmPid, XCB_ATOM_WM_CLIENT_MACHINE};
    // Holds the cookies of every window so that all requests are out before the first reply is
    // read; waiting inside the sending loop would cost a round trip per property.
    std::vector<std::array<xcb_get_property_cookie_t, properties.size()>> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        auto& windowCookies = cookies.emplace_back();
        for (std::size_t index = 0; index < properties.size(); ++index)
            windowCookies[index] = requestProperty(connection, window, properties[index]);
    }
    std::vector<WindowFacts> facts;
    facts.reserve(windows.size());
    for (std::size_t windowIndex = 0; windowIndex < windows.size(); ++windowIndex) {
        const auto& windowCookies = cookies[windowIndex];
        WindowIdentityProperties values;
        values.gtkApplicationId = propertyReply(connection, windowCookies[0]);
        values.kdeDesktopFile = propertyReply(connection, windowCookies[1]);
        values.wmClass = propertyReply(connection, windowCookies[2]);
        values.wmPid = propertyReply(connection, windowCookies[3]);
        values.clientMachine = propertyReply(connection, windowCookies[4]);
        // A window that is gone still gets an entry, with empty hints and process 0, so the
        // results line up with `windows` index by index.
        facts.push_back(windowFactsOf(windows[windowIndex], values, localHost_));
    }
    return facts;
}

}  // namespace corvale::x11
