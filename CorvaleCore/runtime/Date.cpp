/*
 * Reads the system's real-time clock and shifts its Unix seconds to the reference date.
 */
#include "CorvaleCore/runtime/Date.h"

#include <time.h>

namespace corvale {

Date Date::now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return fromUnixSeconds(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9);
}

}  // namespace corvale
