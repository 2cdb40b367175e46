#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace corvale {

/// The modifier keys of a key combination, as bits of `KeyCombination::modifiers`: the same bits
/// that the hot key model gives its modifiers. On the X display, command is Super (Mod4) and option
/// is Alt (Mod1).
namespace KeyCombinationModifier {
inline constexpr std::uint32_t command = 0x100;
inline constexpr std::uint32_t shift = 0x200;
inline constexpr std::uint32_t option = 0x800;
inline constexpr std::uint32_t control = 0x1000;
}  // namespace KeyCombinationModifier

/// Keys that the code names, by their position in the numbering of stored shortcuts (see
/// `KeyCombination`).
namespace KeyCodes {
inline constexpr std::uint16_t keyD = 2;
inline constexpr std::uint16_t keyV = 9;  // the key that types V on a US layout
inline constexpr std::uint16_t keyT = 17;
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t keyL = 37;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t backspace = 51;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t insert = 114;  // the Help key on keyboards that have one
inline constexpr std::uint16_t home = 115;
inline constexpr std::uint16_t pageUp = 116;
inline constexpr std::uint16_t forwardDelete = 117;
inline constexpr std::uint16_t end = 119;
inline constexpr std::uint16_t pageDown = 121;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;
/// F1 to F12, in this order.
inline constexpr std::array<std::uint16_t, 12> functionKeys = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
}  // namespace KeyCodes

/// A key with modifier keys held. `keyCode` is a physical key position in the numbering of stored
/// shortcuts (0–127; 9 is the key that types V on a US layout), so a combination stays on the same
/// key whatever the keyboard layout. A plain value, usable from any thread.
struct KeyCombination {
    std::uint16_t keyCode = 0;
    /// `KeyCombinationModifier` bits.
    std::uint32_t modifiers = 0;

    bool operator==(const KeyCombination&) const = default;
};

/// What a press of a grabbed combination reports: the tag given with the grab, a signature naming
/// its owner and an identifier the owner chose.
struct ShortcutEventId {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;

    bool operator==(const ShortcutEventId&) const = default;
};

/// The handle of one grab, for releasing it.
using ShortcutGrabHandle = std::uint64_t;

/// The status numbers of the global-shortcut facility: zero for success, the X protocol's error
/// code for an error the display reported, negative numbers for failures found on this side.
namespace GlobalShortcutStatus {
inline constexpr std::int32_t success = 0;
/// Another client holds the combination (the X protocol's BadAccess).
inline constexpr std::int32_t heldByAnotherClient = 10;
/// The display cannot be reached, or the connection to it broke.
inline constexpr std::int32_t displayUnavailable = -1;
/// The display did not answer in time.
inline constexpr std::int32_t noAnswer = -2;
/// The keyboard has no key at the combination's position.
inline constexpr std::int32_t noSuchKey = -3;
/// The handle names no grab held now.
inline constexpr std::int32_t unknownGrab = -4;
/// A grab or release was asked for while presses are not being delivered, or they stopped being
/// delivered before it was answered.
inline constexpr std::int32_t notListening = -5;
/// A grab reported success without a handle.
inline constexpr std::int32_t missingHandle = -50;
}  // namespace GlobalShortcutStatus

/// The answer to a grab: a status and, on success, the handle of the grab.
struct ShortcutGrabAnswer {
    std::int32_t status = GlobalShortcutStatus::success;
    std::optional<ShortcutGrabHandle> handle;

    [[nodiscard]] static ShortcutGrabAnswer granted(ShortcutGrabHandle handle) {
        return {GlobalShortcutStatus::success, handle};
    }
    [[nodiscard]] static ShortcutGrabAnswer failed(std::int32_t status) { return {status, std::nullopt}; }

    bool operator==(const ShortcutGrabAnswer&) const = default;
};

/// The desktop's global keyboard shortcuts: key combinations grabbed for this process, whose presses
/// reach it whichever window has the keyboard focus. A grab is exclusive: a combination held by
/// another client is refused (`heldByAnotherClient`). Presses are delivered only while a press
/// handler is installed, and grabs are possible only then; removing the handler releases every grab.
/// A key held down reports one press, not one per auto-repeat.
///
/// Every call is made on the main thread and returns at once; the display is talked to elsewhere.
/// Requests are carried out in the order they were made: a grab asked for right after
/// `installPressHandler` waits for the connection it makes. Each completion is called exactly once,
/// on the main thread (through `MainQueue`) and never from inside the call, with the display's
/// answer, with `noAnswer` when the display did not answer within a bounded time, or with
/// `notListening` when the press handler was removed (or the facility destroyed) first. The press
/// handler is called on the main thread too.
class GlobalShortcuts {
public:
    using PressHandler = std::function<void(ShortcutEventId event)>;
    using StatusCompletion = std::function<void(std::int32_t status)>;
    using GrabCompletion = std::function<void(const ShortcutGrabAnswer& answer)>;

    virtual ~GlobalShortcuts() = default;

    /// Starts delivering presses of grabbed combinations to `handler`, replacing the handler
    /// installed before, if any. Answers a status: `displayUnavailable` when the display cannot be
    /// reached (the reason is logged; the handler is then removed, and the requests made meanwhile
    /// answer `displayUnavailable` too).
    virtual void installPressHandler(PressHandler handler, StatusCompletion completion) = 0;

    /// Stops delivering presses and releases every grab. Nothing happens when no handler is installed.
    virtual void removePressHandler() = 0;

    /// Grabs `combination` on the whole display; its presses are reported with `event`. A
    /// combination that this facility holds already under another handle is refused as
    /// `heldByAnotherClient` too.
    virtual void grab(KeyCombination combination, ShortcutEventId event, GrabCompletion completion) = 0;

    /// Releases the grab of `handle`. Answers a status; a failed release leaves the grab as it was.
    virtual void release(ShortcutGrabHandle handle, StatusCompletion completion) = 0;

    /// The combinations that the desktop keeps for itself (switching windows, workspaces and virtual
    /// terminals, locking the screen, logging out, …), which a shortcut of this application must not
    /// take even where a grab would succeed.
    [[nodiscard]] virtual std::vector<KeyCombination> reservedCombinations() const = 0;
};

}  // namespace corvale
