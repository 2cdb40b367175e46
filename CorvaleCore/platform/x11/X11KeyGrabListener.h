#pragma once

#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace corvale::x11 {

/// The thread that holds this process's key grabs on the root window, over an X connection of its
/// own, and reports the presses of grabbed combinations. Key events go to the client that grabbed
/// the key, so the grabs are made on this thread's connection: the main thread hands each grab and
/// release to the thread and waits for its answer, `answerTimeout` at most. Every grab covers each
/// Caps Lock and Num Lock state; the Num Lock modifier is read from the keymap and the grabs follow
/// it when the keymap changes. With the X keyboard extension's detectable auto-repeat, a key held
/// down reports one press. The connection is used by the thread alone (and by `start` before the
/// thread runs). Destroying the listener stops the thread, waits for it and closes the connection,
/// which ends every grab.
class X11KeyGrabListener {
public:
    /// Called on the listener's thread with the tag of each grabbed combination pressed.
    using PressHandler = std::function<void(ShortcutEventId event)>;

    /// How long a grab or release waits for the thread's answer.
    static constexpr Duration answerTimeout{2.0};

    /// Connects to $DISPLAY, reads the Num Lock modifier, selects the keymap changes and starts the
    /// thread. Fails when the display cannot be reached.
    [[nodiscard]] static Result<std::unique_ptr<X11KeyGrabListener>> start(PressHandler pressed);

    ~X11KeyGrabListener();
    X11KeyGrabListener(const X11KeyGrabListener&) = delete;
    X11KeyGrabListener& operator=(const X11KeyGrabListener&) = delete;

    /// Grabs `combination`, reported as `event`. Any thread but the listener's.
    [[nodiscard]] ShortcutGrabAnswer grab(KeyCombination combination, ShortcutEventId event);

    /// Releases the grab of `handle`. Any thread but the listener's.
    [[nodiscard]] std::int32_t release(ShortcutGrabHandle handle);

private:
    struct Request {
        bool isGrab = true;
        KeyCombination combination;
        ShortcutEventId event;
        ShortcutGrabHandle handle = 0;
        // Guarded by requestMutex_.
        std::optional<ShortcutGrabAnswer> answer;
        bool abandoned = false;
    };
    struct Grab {
        xcb_keycode_t keyCode;
        std::uint16_t modifiers;
        ShortcutEventId event;
    };

    X11KeyGrabListener(std::unique_ptr<X11Connection> connection, FileDescriptor wakeUp, PressHandler pressed);

    [[nodiscard]] ShortcutGrabAnswer ask(std::shared_ptr<Request> request);
    void nudge();
    void run();
    void answerRequests();
    [[nodiscard]] ShortcutGrabAnswer perform(const Request& request);
    [[nodiscard]] ShortcutGrabAnswer grabNow(KeyCombination combination, ShortcutEventId event);
    [[nodiscard]] std::int32_t releaseNow(ShortcutGrabHandle handle);
    [[nodiscard]] std::int32_t grabVariants(xcb_keycode_t keyCode, std::uint16_t modifiers);
    [[nodiscard]] std::int32_t ungrabVariants(xcb_keycode_t keyCode, std::uint16_t modifiers, bool checked);
    void setUpKeyboardExtension();
    [[nodiscard]] std::uint16_t readNumLockMask();
    void followKeymap();
    void readEvents();
    void handle(const xcb_generic_event_t& event);
    void stopAnswering();

    const std::unique_ptr<X11Connection> connection_;
    const FileDescriptor wakeUp_;
    const PressHandler pressed_;

    std::mutex requestMutex_;
    std::condition_variable answered_;
    std::deque<std::shared_ptr<Request>> requests_;  // guarded by requestMutex_
    bool answering_ = true;                          // guarded by requestMutex_
    std::atomic<bool> stopping_ = false;

    // The listener's thread (and `start`).
    xcb_keycode_t minKeyCode_ = 0;
    xcb_keycode_t maxKeyCode_ = 0;
    std::uint8_t keyboardEventBase_ = 0;  // 0 without the keyboard extension
    std::uint16_t numLockMask_ = 0;
    std::map<ShortcutGrabHandle, Grab> grabs_;
    ShortcutGrabHandle nextHandle_ = 1;
    std::set<xcb_keycode_t> keysDown_;
    std::thread thread_;
};

}  // namespace corvale::x11
