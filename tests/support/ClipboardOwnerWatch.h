#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>

namespace corvale::testing {

/// Another client of the display named by $DISPLAY that follows who owns the CLIPBOARD selection
/// through XFixes, as a clipboard reader would, and can take the selection itself, as an
/// application that copies does. Test thread.
class ClipboardOwnerWatch {
public:
    ClipboardOwnerWatch();
    ~ClipboardOwnerWatch();
    ClipboardOwnerWatch(const ClipboardOwnerWatch&) = delete;
    ClipboardOwnerWatch& operator=(const ClipboardOwnerWatch&) = delete;

    /// Whether the connection and the XFixes subscription were made.
    [[nodiscard]] bool isOpen() const { return open_; }

    /// Makes this client the owner, and returns once the server has told so.
    bool takeClipboard(std::chrono::milliseconds limit = std::chrono::seconds(10));

    /// Returns once the server tells that another client took the selection (true), or after `limit`.
    bool waitForAnotherOwner(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    /// Waits for the next owner change; its owner, or nothing once `limit` has passed.
    bool nextOwnerChange(std::chrono::steady_clock::time_point limit, xcb_window_t& owner);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0;
    std::uint8_t firstXfixesEvent_ = 0;
    bool open_ = false;
};

}  // namespace corvale::testing
