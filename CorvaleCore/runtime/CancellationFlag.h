#pragma once

#include <mutex>

namespace corvale {

/// A flag that one thread raises to ask work running on another thread to stop. Raising is final.
class CancellationFlag {
public:
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }

    [[nodiscard]] bool isCancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
};

}  // namespace corvale
