/*
 * Runs an X connection on a task runner without blocking it. Each time the descriptor becomes
 * readable, read() hands on the events and checks whether the fence of the awaited exchange has
 * been answered; a timer started by await() gives the exchange up otherwise. Whichever comes first
 * empties awaited_, so just one of the two callbacks runs.
 */
#include "CorvaleCore/platform/x11/X11RunnerConnection.h"

#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <xcb/xcbext.h>

#include <cstdlib>
#include <utility>

namespace corvale::x11 {

std::shared_ptr<X11RunnerConnection> X11RunnerConnection::make(TaskRunner& runner,
                                                               std::unique_ptr<X11Connection> connection,
                                                               Duration timeout, EventHandler events) {
    std::shared_ptr<X11RunnerConnection> made(
        new X11RunnerConnection(runner, std::move(connection), timeout, std::move(events)));
    // The wait needs weak_from_this(), which works only once a shared_ptr owns the object, so the
    // constructor cannot start it.
    made->waitForInput();
    return made;
}

X11RunnerConnection::X11RunnerConnection(TaskRunner& runner, std::unique_ptr<X11Connection> connection,
                                         Duration timeout, EventHandler events)
    : runner_(runner), connection_(std::move(connection)), timeout_(timeout), events_(std::move(events)) {}

X11RunnerConnection::~X11RunnerConnection() = default;

void X11RunnerConnection::await(Exchange exchange) {
    fence_ = xcb_get_input_focus(get()).sequence;
    xcb_flush(get());
    awaited_ = std::move(exchange);
    // The timer is not cancelled when an answer comes; the number lets giveUp() recognise a timer
    // that belongs to an earlier exchange.
    const std::uint64_t number = ++exchangeNumber_;
    runner_.asyncAfter(timeout_,
                       weakCallback(weak_from_this(), [number](X11RunnerConnection& self) { self.giveUp(number); }));
}

void X11RunnerConnection::waitForInput() {
    wait_ = runner_.asyncWhenReadable(xcb_get_file_descriptor(get()),
                                      weakCallback(weak_from_this(), [](X11RunnerConnection& self) {
                                          self.read();
                                          // A broken connection stays readable for ever.
                                          if (!self.lost_) self.waitForInput();
                                      }));
}

void X11RunnerConnection::read() {
    // Taking an answer may send the next exchange, whose sending may read more events.
    do {
        while (XcbReply<xcb_generic_event_t> event = connection_->pollEvent())
            events_(*event);
    } while (takeAnswer());
    if (connection_->hasError() && !std::exchange(lost_, true)) {
        AppLogger::core().error("The global shortcuts lost their connection to the X display");
    }
}

bool X11RunnerConnection::takeAnswer() {
    if (!awaited_) return false;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Also answered at once when the connection broke; the exchange then finds it broken.
    if (xcb_poll_for_reply(get(), fence_, &reply, &error) == 0) return false;
    std::free(reply);
    std::free(error);
    // Emptied before the callback runs, so that the callback may await the next exchange.
    Exchange exchange = *std::move(awaited_);
    awaited_.reset();
    exchange.answered();
    return true;
}

void X11RunnerConnection::giveUp(std::uint64_t exchange) {
    // If exchange 1 was answered and exchange 2 is under way, the timer of 1 finds 2 here and does
    // nothing.
    if (!awaited_ || exchange != exchangeNumber_) return;
    Exchange given = *std::move(awaited_);
    awaited_.reset();
    for (const unsigned int request : given.requests)
        xcb_discard_reply(get(), request);
    xcb_discard_reply(get(), fence_);
    given.timedOut();
    // Requests sent by the callback may have read events into XCB's queue, where they no longer
    // make the descriptor readable.
    read();
}

}  // namespace corvale::x11
