/*
 * Carries shortcut requests from the main thread to a key-grab listener and its answers back. Each
 * request made while a listener exists parks its completion in a map under a fresh number; the
 * listener gets a callback that only posts that number and the answer to the main queue, where the
 * completion is taken out and run. Dropping the listener empties the map, so a later answer finds
 * nothing. Presses take the same queue but are matched by listener generation instead.
 */
#include "CorvaleCore/platform/x11/X11GlobalShortcuts.h"

#include "CorvaleCore/platform/DesktopReservedShortcuts.h"
#include "CorvaleCore/runtime/WeakCallback.h"

namespace corvale::x11 {

std::shared_ptr<X11GlobalShortcuts> X11GlobalShortcuts::make(MainQueue& mainQueue, TaskRunnerFactory runners) {
    return std::shared_ptr<X11GlobalShortcuts>(new X11GlobalShortcuts(mainQueue, std::move(runners)));
}

X11GlobalShortcuts::~X11GlobalShortcuts() { dropListener(GlobalShortcutStatus::notListening); }

void X11GlobalShortcuts::installPressHandler(PressHandler handler, StatusCompletion completion) {
    handler_ = std::move(handler);
    // A running listener is kept when the handler is replaced, so its grabs stay and its presses
    // go to the new handler.
    if (!listener_) {
        const std::uint64_t generation = ++generation_;
        // The callback runs on the listener's runner, so it holds the queue itself and only a weak
        // pointer to this object, which may be gone by then.
        listener_ = std::make_unique<X11KeyGrabListener>(
            runners_, [&mainQueue = mainQueue_, weak = weak_from_this(), generation](ShortcutEventId event) {
                mainQueue.post(weakCallback(weak, [generation, event](X11GlobalShortcuts& shortcuts) {
                    shortcuts.deliver(generation, event);
                }));
            });
    }
    listener_->whenConnected(oweStatus(
        [weak = weak_from_this(), generation = generation_, completion = std::move(completion)](std::int32_t status) {
            // Runs before the completion, so that a completion which installs a handler again gets
            // a new listener and not the failed one.
            if (const auto self = weak.lock()) self->connected(generation, status);
            completion(status);
        }));
}

void X11GlobalShortcuts::removePressHandler() {
    handler_ = nullptr;
    dropListener(GlobalShortcutStatus::notListening);
}

void X11GlobalShortcuts::grab(KeyCombination combination, ShortcutEventId event, GrabCompletion completion) {
    if (!listener_) {
        // Posted, not called, so that the completion never runs inside the caller's own call.
        mainQueue_.post([completion = std::move(completion)] {
            completion(ShortcutGrabAnswer::failed(GlobalShortcutStatus::notListening));
        });
        return;
    }
    listener_->grab(combination, event, owe(std::move(completion)));
}

void X11GlobalShortcuts::release(ShortcutGrabHandle handle, StatusCompletion completion) {
    if (!listener_) {
        mainQueue_.post([completion = std::move(completion)] { completion(GlobalShortcutStatus::notListening); });
        return;
    }
    listener_->release(handle, oweStatus(std::move(completion)));
}

std::vector<KeyCombination> X11GlobalShortcuts::reservedCombinations() const { return desktopReservedCombinations(); }

X11KeyGrabListener::GrabAnswer X11GlobalShortcuts::owe(GrabCompletion completion) {
    const std::uint64_t request = nextRequest_++;
    owed_.emplace(request, std::move(completion));
    return [&mainQueue = mainQueue_, weak = weak_from_this(), request](const ShortcutGrabAnswer& answer) {
        mainQueue.post(weakCallback(
            weak, [request, answer](X11GlobalShortcuts& shortcuts) { shortcuts.settle(request, answer); }));
    };
}

X11KeyGrabListener::StatusAnswer X11GlobalShortcuts::oweStatus(StatusCompletion completion) {
    // The status travels inside a grab answer so that both kinds of request share one map;
    // `failed` is a mere carrier here, even for a success.
    return [answered = owe([completion = std::move(completion)](const ShortcutGrabAnswer& answer) {
                completion(answer.status);
            })](std::int32_t status) { answered(ShortcutGrabAnswer::failed(status)); };
}

void X11GlobalShortcuts::settle(std::uint64_t request, const ShortcutGrabAnswer& answer) {
    // Gone when it was answered already, as the listener was dropped.
    const auto owed = owed_.find(request);
    if (owed == owed_.end()) return;
    // Taken out of the map before the call, as the completion may make new requests or drop the
    // listener.
    const GrabCompletion completion = std::move(owed->second);
    owed_.erase(owed);
    completion(answer);
}

void X11GlobalShortcuts::connected(std::uint64_t generation, std::int32_t status) {
    // A dropped listener's pending connection request is answered with a failure too, and may
    // arrive when a new listener already runs; the generation keeps that one alive.
    if (status == GlobalShortcutStatus::success || generation != generation_ || !listener_) return;
    // The next installation tries again with a new connection.
    handler_ = nullptr;
    dropListener(GlobalShortcutStatus::displayUnavailable);
}

void X11GlobalShortcuts::dropListener(std::int32_t status) {
    listener_.reset();
    // The map is emptied before anything is posted, and the posted calls hold no reference to this
    // object, so they may run after its destruction.
    for (auto& [request, completion] : std::exchange(owed_, {})) {
        mainQueue_.post(
            [completion = std::move(completion), status] { completion(ShortcutGrabAnswer::failed(status)); });
    }
}

void X11GlobalShortcuts::deliver(std::uint64_t generation, ShortcutEventId event) {
    if (generation != generation_ || !listener_ || !handler_) return;
    // A copy: the handler may replace or remove itself.
    const PressHandler handler = handler_;
    handler(event);
}

}  // namespace corvale::x11
