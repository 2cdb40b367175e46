/*
 * Passes the end of sleep on to the observers, from logind's signal or, where that cannot be
 * connected, from the fallback.
 */
#include "Corvale/shell/SystemWake.h"

namespace corvale {

std::shared_ptr<SystemWake> SystemWake::make(QDBusConnection systemBus, Observe fallback) {
    std::shared_ptr<SystemWake> wake(new SystemWake());
    const bool listening = systemBus.isConnected() &&
                           systemBus.connect(SystemWakeDefaults::logindService, SystemWakeDefaults::logindPath,
                                             SystemWakeDefaults::logindInterface, SystemWakeDefaults::sleepSignal,
                                             wake.get(), SLOT(prepareForSleep(bool)));
    if (!listening && fallback) {
        // The callback holds the object weakly: the object owns this subscription, and a shared
        // hold here could keep both alive for good.
        wake->fallback_ = fallback([weak = std::weak_ptr<SystemWake>(wake)] {
            if (const auto owner = weak.lock()) owner->observers_.notify();
        });
    }
    return wake;
}

void SystemWake::prepareForSleep(bool goingToSleep) {
    if (!goingToSleep) observers_.notify();
}

}  // namespace corvale
