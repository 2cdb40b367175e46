#pragma once

#include "CorvaleCore/platform/PointerClicks.h"
#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/ObserverList.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/SerialQueue.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvale::x11 {

/// Whether a raw button press of `button` is a click: every button but the wheel's four (4 to 7).
[[nodiscard]] bool isClickButton(std::uint32_t button);

/// The button of `event` when it is a raw button press of the input extension whose major opcode is
/// `inputOpcode`; nothing for every other event.
[[nodiscard]] std::optional<std::uint32_t> rawButtonPress(const xcb_generic_event_t& event, std::uint8_t inputOpcode);

/// Mouse clicks from the raw button presses of the X input extension, selected on the root window
/// of a connection of its own. Raw events reach their client whichever window the pointer is over,
/// this application's included, and while another client (an open menu) has grabbed the pointer, so
/// this one source stands for a global and a local click monitor alike.
///
/// The connection is read on the ".pointer-clicks" queue whenever it is readable, so the main thread
/// never waits for it; each press is stamped with the monotonic clock when read and delivered on the
/// main queue. Observers are added and called on the main thread. Destroying the object stops the
/// queue and closes the connection; deliveries already posted then do nothing.
class X11PointerClicks final : public PointerClicks, public std::enable_shared_from_this<X11PointerClicks> {
public:
    /// Connects to $DISPLAY, asks for version 2.2 of the input extension (from 2.1 on, raw events
    /// also arrive while the pointer is grabbed) and selects the raw button presses of the master
    /// pointers, so that every physical press is reported once. Fails without a display or the
    /// extension.
    [[nodiscard]] static Result<std::shared_ptr<X11PointerClicks>> open(MainQueue& mainQueue);

    ~X11PointerClicks() override;
    X11PointerClicks(const X11PointerClicks&) = delete;
    X11PointerClicks& operator=(const X11PointerClicks&) = delete;

    [[nodiscard]] Subscription observeClicks(ClickObserver observer) override;

private:
    X11PointerClicks(MainQueue& mainQueue, std::unique_ptr<X11Connection> connection, std::uint8_t inputOpcode);

    // The reading queue.
    void waitForEvents();
    void readEvents();

    MainQueue& mainQueue_;
    const std::unique_ptr<X11Connection> connection_;
    const std::uint8_t inputOpcode_;
    ObserverList<PointerClick> observers_;  // main thread
    Subscription wait_;                     // the reading queue
    // Declared last so that it stops first, while the connection is still open.
    SerialQueue reading_{".pointer-clicks"};
};

}  // namespace corvale::x11
