#pragma once

#include "CorvaleCore/platform/x11/X11Connection.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvale::x11 {

/// An X connection that belongs to a task runner and never makes it wait for the server: the
/// connection is read whenever it is readable, each event is handed to the event handler, and the
/// requests that need an answer are sent as exchanges. An exchange ends with a fence, a request the
/// server answers after all those sent before it, so once the fence's reply is in, every reply and
/// error of the exchange's requests is in too and taking them (with the usual XCB reply functions)
/// returns at once. An exchange that is not answered within the time-out, on the runner's clock, is
/// given up: the replies it would have taken are discarded when they come.
///
/// Runner only: made, used and destroyed on its runner (or after the runner has ended). Destroying it
/// stops the reading and closes the connection.
class X11RunnerConnection final : public std::enable_shared_from_this<X11RunnerConnection> {
public:
    using EventHandler = std::function<void(const xcb_generic_event_t& event)>;

    /// One exchange with the server, over the requests sent since the one before.
    struct Exchange {
        /// The sequence numbers of the requests whose replies or errors `answered` takes.
        std::vector<unsigned int> requests;
        /// Called once the server has answered every request of the exchange.
        Task answered;
        /// Called instead, once, when the time-out passes first.
        Task timedOut;
    };

    /// Reads `connection` on `runner`, which must outlive the returned object.
    [[nodiscard]] static std::shared_ptr<X11RunnerConnection> make(TaskRunner& runner,
                                                                   std::unique_ptr<X11Connection> connection,
                                                                   Duration timeout, EventHandler events);

    ~X11RunnerConnection();
    X11RunnerConnection(const X11RunnerConnection&) = delete;
    X11RunnerConnection& operator=(const X11RunnerConnection&) = delete;

    [[nodiscard]] X11Connection& connection() const { return *connection_; }
    [[nodiscard]] xcb_connection_t* get() const { return connection_->get(); }

    /// Sends the fence after the requests sent so far, flushes them and waits for the answer. One
    /// exchange at a time: call it again only once the one before has ended.
    void await(Exchange exchange);

private:
    X11RunnerConnection(TaskRunner& runner, std::unique_ptr<X11Connection> connection, Duration timeout,
                        EventHandler events);

    void waitForInput();
    /// Hands on the events received and ends the awaited exchange once its answer is in.
    void read();
    [[nodiscard]] bool takeAnswer();
    void giveUp(std::uint64_t exchange);

    TaskRunner& runner_;
    const std::unique_ptr<X11Connection> connection_;
    const Duration timeout_;
    const EventHandler events_;
    std::optional<Exchange> awaited_;
    unsigned int fence_ = 0;
    std::uint64_t exchangeNumber_ = 0;
    bool lost_ = false;
    // Declared after the connection, so that the wait ends before the connection closes.
    Subscription wait_;
};

}  // namespace corvale::x11
