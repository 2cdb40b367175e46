#pragma once

#include "CorvaleCore/platform/x11/X11Connection.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace corvale::x11 {

/// One owner change of a selection: the new owner's window (none when the selection lost its owner)
/// and the time that the change gave the selection. A plain value.
struct X11OwnerChange {
    xcb_window_t owner = XCB_WINDOW_NONE;
    xcb_timestamp_t selectionTime = 0;

    bool operator==(const X11OwnerChange&) const = default;
};

/// The owner changes of one selection as XFixes reports them to one connection: a new owner, the
/// owner's window destroyed, the owner's client gone. A plain value; used with its connection.
class X11OwnerChanges {
public:
    /// Subscribes the window of `connection` to the owner changes of `selection`, with one round
    /// trip that also interns `alsoIntern` (their atoms are then known to the connection). The
    /// server handles the subscription before any later request of the connection; nothing waits
    /// for it. Fails (domain `ErrorDomain::x11`, localised) without XFixes or when the connection
    /// broke.
    [[nodiscard]] static Result<X11OwnerChanges> subscribe(X11Connection& connection, std::string_view selection,
                                                           std::span<const std::string_view> alsoIntern = {});

    /// The selection's atom.
    [[nodiscard]] xcb_atom_t selection() const { return selection_; }

    /// The owner change that `event` reports, when it reports one of the selection.
    [[nodiscard]] std::optional<X11OwnerChange> ownerChange(const xcb_generic_event_t& event) const;

    /// True when `event` reports an owner change of the selection.
    [[nodiscard]] bool isOwnerChange(const xcb_generic_event_t& event) const { return ownerChange(event).has_value(); }

private:
    X11OwnerChanges(xcb_atom_t selection, std::uint8_t firstEvent) : selection_(selection), firstEvent_(firstEvent) {}

    xcb_atom_t selection_;
    std::uint8_t firstEvent_;
};

}  // namespace corvale::x11
