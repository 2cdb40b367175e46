#pragma once

#include "CorvaleCore/shortcuts/HotKey.h"
#include "CorvaleCore/shortcuts/HotKeyError.h"

#include <cstdint>
#include <functional>

namespace corvale {

/// What the shortcut settings need of the hot key manager: registering global shortcuts under ids
/// of the caller's choice, and, while a new shortcut is recorded, receiving presses of the registered
/// ones instead of running their actions.
///
/// Main thread. The registrations change asynchronously, in the order of the calls: each call takes
/// effect once the calls before it have, and a registration's outcome is handed to its completion,
/// on the main thread and never from inside the call.
class HotKeyRegistering {
public:
    using Trigger = std::function<void()>;
    using CaptureHandler = std::function<void(const HotKey& pressed)>;
    using Completion = std::function<void(const HotKeyResult<void>& result)>;

    virtual ~HotKeyRegistering() = default;

    /// While set, a press of a registered shortcut calls it with that shortcut instead of running the
    /// shortcut's trigger. Takes effect at once.
    [[nodiscard]] virtual const CaptureHandler& captureHandler() const = 0;
    virtual void setCaptureHandler(CaptureHandler handler) = 0;

    /// Registers `hotKey` under `id`, replacing what `id` had; `trigger` runs on each press.
    /// `completion` gets the outcome; on an error the registrations are exactly as they were.
    virtual void registerHotKey(std::uint32_t id, const HotKey& hotKey, Trigger trigger, Completion completion) = 0;

    /// Removes the registration of `id`, if any. Never fails.
    virtual void unregister(std::uint32_t id) = 0;

    /// Removes every registration, and the capture handler at once. Never fails.
    virtual void unregisterAll() = 0;
};

}  // namespace corvale
