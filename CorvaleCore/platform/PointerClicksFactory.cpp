/*
 * Opens the X11 click source and returns it as the general `PointerClicks` interface, handing on
 * any error from opening.
 */
#include "CorvaleCore/platform/PointerClicksFactory.h"

#include "CorvaleCore/platform/x11/X11PointerClicks.h"

namespace corvale {

Result<std::shared_ptr<PointerClicks>> openPointerClicks(MainQueue& mainQueue) {
    auto clicks = x11::X11PointerClicks::open(mainQueue);
    if (!clicks) return fail(clicks.error());
    return std::shared_ptr<PointerClicks>(*std::move(clicks));
}

}  // namespace corvale
