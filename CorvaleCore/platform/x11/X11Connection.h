#pragma once

#include "CorvaleCore/runtime/Result.h"

#include <xcb/xcb.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::x11 {

/// Frees what XCB allocates with malloc.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

/// One XCB connection with an unmapped window of its own for selection traffic, and a cache of
/// interned atoms. Used by one thread at a time (its owner serialises access).
class X11Connection {
public:
    /// Connects to $DISPLAY and creates the window, selecting property-change events on it. Fails
    /// with a clear message when no display is reachable.
    [[nodiscard]] static Result<std::unique_ptr<X11Connection>> open();

    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    [[nodiscard]] xcb_connection_t* get() const { return connection_; }
    [[nodiscard]] xcb_window_t window() const { return window_; }
    [[nodiscard]] xcb_window_t root() const { return root_; }
    [[nodiscard]] bool hasError() const { return xcb_connection_has_error(connection_) != 0; }

    /// The atom named `name`, interned once per connection; XCB_ATOM_NONE when the server fails.
    [[nodiscard]] xcb_atom_t atom(std::string_view name);

    /// The names of `atoms` (empty strings for atoms the server does not know), asked in one batch.
    [[nodiscard]] std::vector<std::string> atomNames(const std::vector<xcb_atom_t>& atoms);

    /// The next event, waiting until `deadline` at most; nothing when the deadline passed or the
    /// connection broke.
    [[nodiscard]] XcbReply<xcb_generic_event_t> waitForEvent(std::chrono::steady_clock::time_point deadline);

    /// An event already received, without waiting.
    [[nodiscard]] XcbReply<xcb_generic_event_t> pollEvent();

    /// A request the server answers at once, so that every event it sent before is received.
    void roundTrip();

    /// The largest request the server accepts, in bytes.
    [[nodiscard]] std::size_t maximumRequestBytes() const;

private:
    X11Connection(xcb_connection_t* connection, xcb_window_t root);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_window_t window_;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
};

}  // namespace corvale::x11
