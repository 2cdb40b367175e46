#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace corvale::testing {

/// Another client of the display named by $DISPLAY, which grabs keys on the root window for itself
/// and can hold up every other client by grabbing the server. Each call returns once the server has
/// carried it out. Test thread.
class KeyGrabbingClient {
public:
    KeyGrabbingClient();
    ~KeyGrabbingClient();
    KeyGrabbingClient(const KeyGrabbingClient&) = delete;
    KeyGrabbingClient& operator=(const KeyGrabbingClient&) = delete;

    /// Whether the server gave this client the grab of the key at `position` (in the numbering of
    /// stored shortcuts) with the X modifiers `modifiers`.
    bool grab(std::uint16_t position, std::uint16_t modifiers);
    void ungrab(std::uint16_t position, std::uint16_t modifiers);

    /// While the server is grabbed, it carries out the requests of this client alone: the others get
    /// no answer.
    void grabServer();
    void ungrabServer();

private:
    void roundTrip();

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

}  // namespace corvale::testing
