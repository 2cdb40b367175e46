/*
 * Builds each category's logger on the first call to its function and returns that same object
 * from then on, even when threads race to be first.
 */
#include "CorvaleCore/runtime/AppLogger.h"

#include "CorvaleCore/runtime/ApplicationIdentity.h"

namespace corvale::AppLogger {

const Logger& core() {
    static const Logger logger(std::string(applicationIdentifier), "core");
    return logger;
}

const Logger& paste() {
    static const Logger logger(std::string(applicationIdentifier), "paste");
    return logger;
}

}  // namespace corvale::AppLogger
