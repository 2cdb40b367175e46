/*
 * Ties a repeating timer to the menu's show and hide signals; each tick asks for both grabs, and
 * the timer stops once both succeed.
 */
#include "Corvale/status/PopupInputGrab.h"

#include <QMenu>
#include <QTimer>
#include <QWindow>

namespace corvale {

void holdInputWhileShown(QMenu& menu) {
    auto* retry = new QTimer(&menu);
    retry->setInterval(PopupInputGrabDefaults::retryInterval);
    QObject::connect(retry, &QTimer::timeout, &menu, [&menu, retry] {
        QWindow* window = menu.windowHandle();
        // aboutToShow comes before the window is visible, so an early tick just waits for the
        // next.
        if (!menu.isVisible() || !window) return;
        if (window->setKeyboardGrabEnabled(true) && window->setMouseGrabEnabled(true)) retry->stop();
    });
    QObject::connect(&menu, &QMenu::aboutToShow, retry, qOverload<>(&QTimer::start));
    QObject::connect(&menu, &QMenu::aboutToHide, retry, &QTimer::stop);
}

}  // namespace corvale
