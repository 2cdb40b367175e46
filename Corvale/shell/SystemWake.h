#pragma once

#include "CorvaleCore/runtime/ObserverList.h"
#include "CorvaleCore/runtime/Subscription.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

namespace corvale {

/// How logind announces sleep on the system bus.
namespace SystemWakeDefaults {
inline const QString logindService = QStringLiteral("org.freedesktop.login1");
inline const QString logindPath = QStringLiteral("/org/freedesktop/login1");
inline const QString logindInterface = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString sleepSignal = QStringLiteral("PrepareForSleep");
}  // namespace SystemWakeDefaults

/// Tells when the machine has woken from sleep: logind's `PrepareForSleep(false)` on the system bus,
/// or, on a machine without a system bus, `fallback` (the workspace's notice of a jump of the
/// boot-time clock against the monotonic clock). Main thread only.
class SystemWake final : public QObject {
    Q_OBJECT

public:
    using Observe = std::function<Subscription(std::function<void()>)>;

    /// Listens on `systemBus` when it is connected, else through `fallback` (which may be empty).
    [[nodiscard]] static std::shared_ptr<SystemWake> make(QDBusConnection systemBus, Observe fallback);

    /// Calls `observer` after each wake, until the subscription ends.
    [[nodiscard]] Subscription observe(std::function<void()> observer) { return observers_.add(std::move(observer)); }

private slots:
    void prepareForSleep(bool goingToSleep);

private:
    SystemWake() = default;

    ObserverList<> observers_;
    Subscription fallback_;
};

}  // namespace corvale
