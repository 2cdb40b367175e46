/*
 * Asks the X server about windows, the tray selection, the keyboard and screen pixels, waiting for
 * the reply to each query. Connection wraps the basic window queries, and the public methods
 * combine them: embeddedWindows searches the whole window tree, while popups looks only at the
 * root's direct children. Windows can vanish between two requests; a failed request gives a null
 * reply, which is treated as an absent value or an empty result.
 */
#include "tests/support/TrayScreen.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace corvale::testing {

namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// XCB allocates replies with malloc, so they are released with free. A null reply can be wrapped
// too and tests as false.
template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply) {
    return ReplyPointer<Reply>(reply, &std::free);
}

}  // namespace

struct TrayScreen::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;

    xcb_atom_t atom(std::string_view name) const {
        auto reply = owned(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    std::vector<xcb_window_t> children(xcb_window_t window) const {
        auto reply = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!reply) return {};
        const xcb_window_t* first = xcb_query_tree_children(reply.get());
        // Copies the list, because the array lies inside the reply, which is freed on return.
        return {first, first + xcb_query_tree_children_length(reply.get())};
    }

    std::optional<xcb_window_t> parent(xcb_window_t window) const {
        auto reply = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!reply) return std::nullopt;
        return reply->parent;
    }

    std::string property(xcb_window_t window, xcb_atom_t name) const {
        // The length counts 32-bit units, so up to 4096 bytes are read. A missing property gives
        // an empty string, just as a failed request does.
        auto reply = owned(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
        if (!reply) return {};
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

    /// The class part of WM_CLASS ("instance\0class\0").
    std::string wmClass(xcb_window_t window) const {
        const std::string value = property(window, XCB_ATOM_WM_CLASS);
        const std::size_t separator = value.find('\0');
        if (separator == std::string::npos) return {};
        // Reading from after the first null up to the next drops the trailing one:
        // "panel\0Panel\0" has its separator at 5 and gives "Panel".
        return std::string(value.c_str() + separator + 1);
    }

    std::optional<std::uint32_t> pid(xcb_window_t window) const {
        const std::string value = property(window, atom("_NET_WM_PID"));
        // The property holds one 32-bit value; any other size, including the empty string of a
        // missing property, counts as no process id.
        if (value.size() != sizeof(std::uint32_t)) return std::nullopt;
        std::uint32_t pid = 0;
        std::memcpy(&pid, value.data(), sizeof pid);
        return pid;
    }

    bool isOfType(xcb_window_t window, std::string_view type) const {
        const std::string types = property(window, atom("_NET_WM_WINDOW_TYPE"));
        const xcb_atom_t wanted = atom(type);
        // A window may list several types, so each whole atom is compared. With 8 bytes the
        // offsets are 0 and 4.
        for (std::size_t offset = 0; offset + sizeof(xcb_atom_t) <= types.size(); offset += sizeof(xcb_atom_t)) {
            xcb_atom_t value = XCB_ATOM_NONE;
            std::memcpy(&value, types.data() + offset, sizeof value);
            if (value == wanted) return true;
        }
        return false;
    }

    bool hasAncestorOfClass(xcb_window_t window, const std::string& hostClass) const {
        // Starts at the parent, so the window's own class does not count, and stops at the root or
        // when a window can no longer be queried.
        for (auto above = parent(window); above && *above != XCB_WINDOW_NONE && *above != root;
             above = parent(*above)) {
            if (wmClass(*above) == hostClass) return true;
        }
        return false;
    }

    void collect(xcb_window_t window, int owner, const std::string& hostClass,
                 std::vector<std::uint32_t>& found) const {
        for (const xcb_window_t child : children(window)) {
            if (pid(child) == static_cast<std::uint32_t>(owner) && hasAncestorOfClass(child, hostClass)) {
                found.push_back(child);
            }
            // Descends below matches as well, so nested windows of the owner are all reported,
            // each parent before its children.
            collect(child, owner, hostClass, found);
        }
    }
};

TrayScreen::TrayScreen() : connection_(new Connection) {
    connection_->connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, so the destructor can disconnect it either
    // way. The root then stays XCB_WINDOW_NONE and later queries get null replies.
    if (xcb_connection_has_error(connection_->connection) == 0) {
        connection_->root = xcb_setup_roots_iterator(xcb_get_setup(connection_->connection)).data->root;
    }
}

TrayScreen::~TrayScreen() {
    xcb_disconnect(connection_->connection);
    delete connection_;
}

bool TrayScreen::hasTrayHost() {
    xcb_connection_t* connection = connection_->connection;
    const xcb_atom_t selection = connection_->atom("_NET_SYSTEM_TRAY_S0");
    auto reply =
        owned(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

std::vector<std::uint32_t> TrayScreen::embeddedWindows(int owner, const std::string& hostClass) {
    std::vector<std::uint32_t> found;
    connection_->collect(connection_->root, owner, hostClass, found);
    return found;
}

std::vector<ScreenRectangle> TrayScreen::popups(int owner) {
    xcb_connection_t* connection = connection_->connection;
    std::vector<ScreenRectangle> found;
    // Override-redirect windows are not reparented by the window manager, so menus are found
    // directly under the root.
    for (const xcb_window_t window : connection_->children(connection_->root)) {
        if (connection_->pid(window) != static_cast<std::uint32_t>(owner)) continue;
        auto attributes =
            owned(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
        if (!attributes || attributes->override_redirect == 0) continue;
        if (connection_->isOfType(window, "_NET_WM_WINDOW_TYPE_TOOLTIP")) continue;
        // Menus that exist but are not shown have no rectangle and are left out.
        if (const auto rectangle = rectangleOf(window)) found.push_back(*rectangle);
    }
    return found;
}

bool TrayScreen::isKeyboardGrabbed() {
    xcb_connection_t* connection = connection_->connection;
    auto reply = owned(xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, connection_->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        // The ungrab request has no reply to wait for; without the flush it could stay in the
        // buffer and this connection would keep the keyboard.
        xcb_flush(connection);
        return false;
    }
    // Other refusals, such as a frozen keyboard, and a missing reply count as not grabbed.
    return reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

std::optional<ScreenRectangle> TrayScreen::rectangleOf(std::uint32_t window) {
    xcb_connection_t* connection = connection_->connection;
    auto attributes =
        owned(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    // Viewable means that the window and all its ancestors are mapped, so a mapped window inside a
    // hidden panel gives nothing.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    // Geometry gives a position relative to the parent, so the window's origin is translated to
    // the root instead: an icon at (4, 2) in a borderless panel at (100, 700) gives (104, 702).
    auto place = owned(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, connection_->root, 0, 0), nullptr));
    if (!geometry || !place) return std::nullopt;
    return ScreenRectangle{place->dst_x, place->dst_y, geometry->width, geometry->height};
}

std::optional<ScreenPicture> TrayScreen::picture(const ScreenRectangle& area) {
    xcb_connection_t* connection = connection_->connection;
    auto reply = owned(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root, static_cast<std::int16_t>(area.x),
                      static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                      static_cast<std::uint16_t>(area.height), ~0U),
        nullptr));
    // Xvfb's 24-bit screens keep 32 bits per pixel, blue in the lowest byte.
    const auto count = static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height);
    // The size check keeps the copy below within the reply: an area of 10 by 5 needs 50 pixels and
    // exactly 200 bytes. An area reaching outside the screen makes the request fail and ends here
    // too.
    if (!reply || reply->depth != 24 || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) != count * 4) {
        return std::nullopt;
    }
    ScreenPicture picture{area, std::vector<std::uint32_t>(count)};
    std::memcpy(picture.pixels.data(), xcb_get_image_data(reply.get()), count * 4);
    for (std::uint32_t& pixel : picture.pixels)
        pixel &= 0xffffffU;
    return picture;
}

}  // namespace corvale::testing
