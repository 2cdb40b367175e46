#pragma once

#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/platform/x11/X11WindowProperties.h"

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

namespace corvale::x11 {

/// The atoms that the workspace reads and watches.
struct WorkspaceAtoms {
    xcb_atom_t activeWindow = XCB_ATOM_NONE;       // _NET_ACTIVE_WINDOW
    xcb_atom_t clientList = XCB_ATOM_NONE;         // _NET_CLIENT_LIST
    xcb_atom_t wmPid = XCB_ATOM_NONE;              // _NET_WM_PID
    xcb_atom_t gtkApplicationId = XCB_ATOM_NONE;   // _GTK_APPLICATION_ID
    xcb_atom_t kdeDesktopFile = XCB_ATOM_NONE;     // _KDE_NET_WM_DESKTOP_FILE
    xcb_atom_t wmState = XCB_ATOM_NONE;            // WM_STATE
    xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;  // _NET_SUPPORTING_WM_CHECK

    /// Interns them on `connection`, in one round trip.
    [[nodiscard]] static WorkspaceAtoms intern(X11Connection& connection);
};

/// The windows of the display as the workspace needs them: the window in front, the application
/// windows and what each tells of its application. Every call asks the server (a few round trips,
/// requests batched where the answers do not depend on each other). Used by the thread that owns
/// the connection: the workspace's runner.
class X11WindowTree {
public:
    X11WindowTree(X11Connection& connection, const WorkspaceAtoms& atoms, std::string localHost);

    [[nodiscard]] X11Connection& connection() const { return connection_; }
    [[nodiscard]] const WorkspaceAtoms& atoms() const { return atoms_; }

    /// The client window in front: the window manager's active window, else the client window of
    /// the top level that holds the input focus. Nothing when no window is in front.
    [[nodiscard]] std::optional<xcb_window_t> frontWindow();

    /// The application windows: the window manager's client list, or without one the client
    /// windows of the mapped top-level windows (bottom to top, so the newest or raised last, as in
    /// a client list).
    [[nodiscard]] std::vector<xcb_window_t> clientWindows();

    /// The identity facts of `windows`, requested together so that they cost one round trip.
    [[nodiscard]] std::vector<WindowFacts> readFacts(const std::vector<xcb_window_t>& windows);

    /// The child of the root that holds `window`; nothing when the window is gone.
    [[nodiscard]] std::optional<xcb_window_t> topLevelOf(xcb_window_t window);

    /// Whether an EWMH window manager runs (its check window names itself).
    [[nodiscard]] bool windowManagerPresent();

private:
    [[nodiscard]] PropertyValue property(xcb_window_t window, xcb_atom_t property);
    [[nodiscard]] bool hasProperty(xcb_window_t window, xcb_atom_t property);
    [[nodiscard]] xcb_window_t clientWindowOf(xcb_window_t topLevel);

    X11Connection& connection_;
    const WorkspaceAtoms atoms_;
    const std::string localHost_;
};

}  // namespace corvale::x11
