/*
 * Holds one restore request as a random token plus the state captured when it began. `begin`
 * overwrites all of it, while later events only clear the token, so a request that has ended
 * cannot become current again. The queries change nothing.
 */
#include "CorvaleCore/paste/RestoreRequestGate.h"

#include <chrono>

namespace corvale {

double RestoreRequestGate::systemUptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

RestoreRequestGate::RestoreRequestGate(Duration timeout, Clock clock) : timeout_(timeout), clock_(std::move(clock)) {}

Uuid RestoreRequestGate::begin(std::int64_t clipboardVersion, std::optional<pid_t> target,
                               std::optional<pid_t> initialFocus) {
    token_ = Uuid::random();
    started_ = clock_();
    version_ = clipboardVersion;
    target_ = target;
    initialFocus_ = initialFocus;
    return *token_;
}

void RestoreRequestGate::cancel() { token_.reset(); }

void RestoreRequestGate::didReceiveClick(double timestamp) {
    // Strictly later: with a start at 100.0, a click at 100.0 leaves the request alone and one at
    // 100.01 ends it.
    if (timestamp > started_) token_.reset();
}

void RestoreRequestGate::didActivate(pid_t processIdentifier) {
    if (target_ && processIdentifier != *target_) token_.reset();
}

bool RestoreRequestGate::isCurrent(const Uuid& token) const {
    // An empty `token_` equals no token, so an ended request fails before the clock is read.
    return token_ == token && clock_() - started_ <= timeout_.count();
}

bool RestoreRequestGate::accepts(const Uuid& token, std::int64_t clipboardVersion,
                                 std::optional<pid_t> frontmost) const {
    if (!isCurrent(token) || clipboardVersion != version_) return false;
    if (!target_) return true;
    if (frontmost && *frontmost == *target_) return true;
    return frontmost == initialFocus_;
}

}  // namespace corvale
