/*
 * Listens to the whole application through an event filter that is installed with the first key
 * handler and removed with the last, and picks out the events of one window. A key first arrives
 * as a shortcut override, which is claimed here, and then as a key press, which goes to the
 * handlers in turn. Subscriptions and the returned functions hold the monitor weakly, so they may
 * outlive it.
 */
#include "Corvale/windows/WindowKeyMonitor.h"

#include "Corvale/windows/KeyDownTranslation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>

namespace corvale {

// Needs the application object to exist. The monitor must be owned by a shared_ptr, because
// weak_from_this() yields nothing otherwise. The connection has the monitor as its context and
// ends with it, which keeps the raw pointer valid.
std::shared_ptr<WindowKeyMonitor> WindowKeyMonitor::make() {
    auto monitor = std::shared_ptr<WindowKeyMonitor>(new WindowKeyMonitor());
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, monitor.get(),
            [raw = monitor.get()](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) raw->focusLost_.notify();
            });
    return monitor;
}

// Subscriptions may still be held at this point; they find the weak pointer expired and do
// nothing, so the filter has to be removed here.
WindowKeyMonitor::~WindowKeyMonitor() {
    if (!handlers_.empty()) QCoreApplication::instance()->removeEventFilter(this);
}

void WindowKeyMonitor::attach(QWidget* window) { window_ = window; }

ShortcutRecorder::AddMonitor WindowKeyMonitor::addMonitor() {
    return [weak = weak_from_this()](ShortcutRecorder::KeyHandler handler) -> std::optional<Subscription> {
        const std::shared_ptr<WindowKeyMonitor> self = weak.lock();
        if (!self) return std::nullopt;
        return self->add(std::move(handler));
    };
}

ShortcutRecorder::FocusLossObserver WindowKeyMonitor::observeFocusLoss() {
    return [weak = weak_from_this()](std::function<void()> focusLost) {
        const std::shared_ptr<WindowKeyMonitor> self = weak.lock();
        return self ? self->focusLost_.add(std::move(focusLost)) : Subscription();
    };
}

std::optional<Subscription> WindowKeyMonitor::add(ShortcutRecorder::KeyHandler handler) {
    if (!window_) return std::nullopt;
    if (handlers_.empty()) QCoreApplication::instance()->installEventFilter(this);
    // Identifiers are not reused, so an old subscription cannot remove a later handler.
    const std::uint64_t identifier = nextIdentifier_++;
    handlers_.push_back({identifier, std::make_shared<ShortcutRecorder::KeyHandler>(std::move(handler))});
    return Subscription([weak = weak_from_this(), identifier] {
        if (const std::shared_ptr<WindowKeyMonitor> self = weak.lock()) self->remove(identifier);
    });
}

void WindowKeyMonitor::remove(std::uint64_t identifier) {
    // With handlers 0 and 1, removing 0 keeps the filter and removing 1 takes it away; a repeated
    // removal on an empty list does nothing.
    const bool had = !handlers_.empty();
    std::erase_if(handlers_, [identifier](const Handler& handler) { return handler.identifier == identifier; });
    if (had && handlers_.empty()) QCoreApplication::instance()->removeEventFilter(this);
}

bool WindowKeyMonitor::belongsToWindow(QObject* watched) const {
    if (!window_ || !watched->isWidgetType()) return false;
    // window() climbs to the top-level widget, so a field deep inside the window counts, while a
    // separate dialog does not.
    return static_cast<QWidget*>(watched)->window() == window_;
}

bool WindowKeyMonitor::deliver(const KeyDownEvent& event) {
    // A snapshot: a handler may end its own subscription, or others, while it runs.
    const std::vector<Handler> snapshot = handlers_;
    for (const Handler& handler : snapshot) {
        // Skips a handler that an earlier one removed during this same key. The snapshot shares
        // each function, so a handler that removes itself is not destroyed while it runs.
        const bool installed =
            std::ranges::any_of(handlers_, [&](const Handler& each) { return each.identifier == handler.identifier; });
        if (installed && !(*handler.handle)(event)) return true;
    }
    return false;
}

bool WindowKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
        case QEvent::Close:
            // Only heard while a handler is installed, which is when losing the keys matters.
            if (watched == window_) focusLost_.notify();
            break;
        case QEvent::ShortcutOverride:
            // Keys that do not translate are left alone here and below, so Qt treats them as
            // usual.
            if (!handlers_.empty() && belongsToWindow(watched) && keyDownEvent(*static_cast<QKeyEvent*>(event))) {
                // Taken as a key press, so that the handlers see it instead of a shortcut.
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (!handlers_.empty() && belongsToWindow(watched)) {
                if (const std::optional<KeyDownEvent> keyDown = keyDownEvent(*static_cast<QKeyEvent*>(event)))
                    return deliver(*keyDown);
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvale
