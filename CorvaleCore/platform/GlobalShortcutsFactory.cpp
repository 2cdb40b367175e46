/*
 * Binds the platform-neutral shortcut interface to its X11 implementation, so callers depend on no
 * X11 header.
 */
#include "CorvaleCore/platform/GlobalShortcutsFactory.h"

#include "CorvaleCore/platform/x11/X11GlobalShortcuts.h"

namespace corvale {

std::shared_ptr<GlobalShortcuts> openGlobalShortcuts(MainQueue& mainQueue, TaskRunnerFactory runners) {
    return x11::X11GlobalShortcuts::make(mainQueue, std::move(runners));
}

}  // namespace corvale
