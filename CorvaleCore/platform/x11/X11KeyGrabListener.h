#pragma once

#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/platform/x11/X11RunnerConnection.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/SerialOperations.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace corvale::x11 {

/// The key grabs of this process on the root window, held over an X connection of its own, and the
/// presses of the grabbed combinations: key events go to the client that grabbed the key, so the
/// grabs are made on this connection. The connection belongs to the listener's task runner
/// (".hot-keys"), which connects, is the only one to use the connection and reads it whenever it is
/// readable; apart from connecting, it never waits for the server.
///
/// Requests are carried out one at a time, in the order they were made, on the runner. Each is
/// answered once, on the runner, when the server has answered, or with `noAnswer` when
/// `answerTimeout` passes first on the runner's clock; a grab the server makes after that is undone,
/// since nobody holds its handle. Every grab covers each Caps Lock and Num Lock state; the Num Lock
/// modifier is read from the keymap and the grabs follow it when the keymap changes. With the X
/// keyboard extension's detectable auto-repeat, a key held down reports one press.
///
/// Requests may be made from any thread. Destroying the listener ends its runner, dropping the answers
/// not given yet, and closes the connection, which ends every grab.
class X11KeyGrabListener {
public:
    /// Called on the listener's runner with the tag of each grabbed combination pressed.
    using PressHandler = std::function<void(ShortcutEventId event)>;
    /// Called on the listener's runner with the answer to a request.
    using GrabAnswer = std::function<void(const ShortcutGrabAnswer& answer)>;
    using StatusAnswer = std::function<void(std::int32_t status)>;

    /// How long a request waits for the server's answer.
    static constexpr Duration answerTimeout{2.0};

    /// Makes the runner through `runners` and starts connecting on it: to $DISPLAY, reading the Num
    /// Lock modifier, selecting the keymap changes and asking for detectable auto-repeat.
    X11KeyGrabListener(const TaskRunnerFactory& runners, PressHandler pressed);
    ~X11KeyGrabListener();
    X11KeyGrabListener(const X11KeyGrabListener&) = delete;
    X11KeyGrabListener& operator=(const X11KeyGrabListener&) = delete;

    /// Answers how connecting went: success, `displayUnavailable` when the display cannot be reached
    /// (the reason is logged) or `noAnswer`. Requests made after a failed connection answer
    /// `displayUnavailable`.
    void whenConnected(StatusAnswer answer);

    /// Grabs `combination`, reported as `event`; a combination held already under another handle is
    /// refused as `heldByAnotherClient`, a key the keyboard lacks as `noSuchKey`.
    void grab(KeyCombination combination, ShortcutEventId event, GrabAnswer answer);

    /// Releases the grab of `handle`; a release that fails or is not answered keeps the grab.
    void release(ShortcutGrabHandle handle, StatusAnswer answer);

private:
    struct Grab {
        xcb_keycode_t keyCode;
        std::uint16_t modifiers;
        ShortcutEventId event;
    };

    // The runner.
    void submit(SerialOperations::Operation operation);
    void connect(const Task& done);
    void setUpKeyboardExtension(const Task& done);
    /// Reads the Num Lock modifier from the keymap; nothing when the server does not answer.
    void readNumLockMask(std::function<void(std::optional<std::uint16_t> mask)> then);
    [[nodiscard]] bool connected() const;
    void grabNow(KeyCombination combination, ShortcutEventId event, const GrabAnswer& answer, const Task& done);
    void releaseNow(ShortcutGrabHandle handle, const StatusAnswer& answer, const Task& done);
    void followKeymap(const Task& done);
    /// Grabs or ungrabs every lock state of a key with `modifiers`, under the current Num Lock mask;
    /// returns the requests that report errors (none for an unchecked ungrab).
    [[nodiscard]] std::vector<unsigned int> sendGrabs(xcb_keycode_t keyCode, std::uint16_t modifiers);
    std::vector<unsigned int> sendUngrabs(xcb_keycode_t keyCode, std::uint16_t modifiers, bool checked);
    /// The first error of `requests`, which have been answered; `displayUnavailable` for a broken
    /// connection.
    [[nodiscard]] std::int32_t statusOf(const std::vector<unsigned int>& requests) const;
    void handle(const xcb_generic_event_t& event);

    const PressHandler pressed_;
    SerialOperations operations_;
    std::shared_ptr<X11RunnerConnection> connection_;
    std::int32_t connectionStatus_ = GlobalShortcutStatus::displayUnavailable;
    xcb_keycode_t minKeyCode_ = 0;
    xcb_keycode_t maxKeyCode_ = 0;
    std::uint8_t keyboardEventBase_ = 0;  // 0 without the keyboard extension
    std::uint16_t numLockMask_ = 0;
    std::map<ShortcutGrabHandle, Grab> grabs_;
    ShortcutGrabHandle nextHandle_ = 1;
    std::set<xcb_keycode_t> keysDown_;
    bool keymapFollowWaiting_ = false;
    // Ended first by the destructor, so that none of its tasks runs once the members go.
    std::unique_ptr<TaskRunner> runner_;
};

}  // namespace corvale::x11
