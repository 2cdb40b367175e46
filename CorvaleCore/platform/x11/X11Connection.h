#pragma once

#include "CorvaleCore/runtime/Result.h"

#include <xcb/xcb.h>

#include <chrono>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

namespace ErrorDomain {
/// Errors of reaching the X server.
inline constexpr std::string_view x11 = "Corvale.X11";
}  // namespace ErrorDomain

namespace x11 {

/// Frees what XCB allocates with malloc.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

/// One XCB connection with an unmapped window of its own for selection traffic, and a cache of
/// atoms and their names in both directions, so that each name costs the server one question at
/// most. Used by one thread at a time (its owner serialises access).
class X11Connection {
public:
    /// Connects to $DISPLAY and creates the window, selecting property-change events on it. Fails
    /// (domain `ErrorDomain::x11`) with a localised message naming the display when none is
    /// reachable.
    [[nodiscard]] static Result<std::unique_ptr<X11Connection>> open();

    /// The error (domain `ErrorDomain::x11`, localised, naming the display) of a connection that
    /// broke or that the server closed.
    [[nodiscard]] Error lostError() const;

    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    [[nodiscard]] xcb_connection_t* get() const { return connection_; }
    [[nodiscard]] const std::string& displayName() const { return displayName_; }
    [[nodiscard]] xcb_window_t window() const { return window_; }
    [[nodiscard]] xcb_window_t root() const { return root_; }
    [[nodiscard]] bool hasError() const { return xcb_connection_has_error(connection_) != 0; }

    /// The atom named `name`, interned once per connection; XCB_ATOM_NONE when the server fails.
    [[nodiscard]] xcb_atom_t atom(std::string_view name);

    /// The atoms named `names`, in order; the names not known yet are interned in one batch (all
    /// requests sent, then all replies collected), so a batch costs one round trip at most.
    std::vector<xcb_atom_t> atoms(std::span<const std::string_view> names);

    /// The names of `atoms` (empty strings for atoms the server does not know); the atoms not known
    /// yet are asked in one batch.
    [[nodiscard]] std::vector<std::string> atomNames(const std::vector<xcb_atom_t>& atoms);

    /// The next event, waiting until `deadline` at most; nothing when the deadline passed or the
    /// connection broke.
    [[nodiscard]] XcbReply<xcb_generic_event_t> waitForEvent(std::chrono::steady_clock::time_point deadline);

    /// An event already received, without waiting.
    [[nodiscard]] XcbReply<xcb_generic_event_t> pollEvent();

    /// A request the server answers at once, so that every event it sent before is received. Unlike
    /// the rest, callable while another thread uses the connection: it touches only XCB's own state,
    /// which XCB guards.
    void roundTrip();

    /// The largest request the server accepts, in bytes.
    [[nodiscard]] std::size_t maximumRequestBytes() const;

private:
    X11Connection(xcb_connection_t* connection, std::string displayName, xcb_window_t root);

    void remember(std::string name, xcb_atom_t atom);

    xcb_connection_t* connection_;
    const std::string displayName_;
    xcb_window_t root_;
    xcb_window_t window_;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
    std::map<xcb_atom_t, std::string> names_;
};

}  // namespace x11
}  // namespace corvale
