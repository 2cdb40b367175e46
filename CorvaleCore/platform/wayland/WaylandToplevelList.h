#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace corvale::wayland {

/// The toplevel windows that a compositor lists to a client (wlr-foreign-toplevel-management), and
/// which one is active. Each window's app id and state arrive as pending changes that take effect
/// together at its "done"; a closed window is gone. Only the rule, no I/O: a plain value, used by
/// the thread that reads the compositor.
class WaylandToplevelList {
public:
    /// Names a window as the compositor's handle does.
    using Handle = std::uintptr_t;

    void setPendingAppId(Handle handle, std::string appId);
    void setPendingActivated(Handle handle, bool activated);
    /// Makes the pending changes of `handle` its state.
    void commit(Handle handle);
    void close(Handle handle);

    /// The app id of the active window; when several are active (one per seat), the one activated
    /// last. While none is, the open window that was active last stays in front: the keyboard went
    /// to a surface that is no window (a menu or launcher over the desktop, a lock screen) and goes
    /// back to it. Nothing when no open window was ever active, or that window has no app id.
    [[nodiscard]] std::optional<std::string> frontAppId() const;

    bool operator==(const WaylandToplevelList&) const = default;

private:
    struct Window {
        std::string appId;
        bool activated = false;
        /// When it became active, in commits; larger is later.
        std::uint64_t activatedAt = 0;

        bool operator==(const Window&) const = default;
    };

    std::map<Handle, Window> windows_;
    std::map<Handle, Window> pending_;
    std::uint64_t commits_ = 0;
};

}  // namespace corvale::wayland
