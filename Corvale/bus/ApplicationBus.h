#pragma once

#include "CorvaleCore/app/HistoryAccess.h"

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>

namespace corvale {

/// How the running instance is found on the session bus: the freedesktop `org.freedesktop.Application`
/// interface, on the application identifier as bus name and its object path.
namespace ApplicationBusDefaults {
inline const QString serviceName = QStringLiteral("org.corvale.Corvale");
inline const QString objectPath = QStringLiteral("/org/corvale/Corvale");
inline const QString interfaceName = QStringLiteral("org.freedesktop.Application");
/// How long a second start waits for the running instance to answer.
inline constexpr int activationTimeoutMilliseconds = 5000;
/// How long a second start waits for the running instance's bus name when the instance holds the
/// lock but has not claimed its name yet (both started at the same moment).
inline constexpr int nameAppearanceGraceMilliseconds = 2000;
}  // namespace ApplicationBusDefaults

class HistoryBusAdaptor;

/// The running instance on the session bus: owns the bus name and answers `Activate` (and `Open`,
/// which has no documents to open and so only activates) by calling `onActivate`; `ActivateAction`
/// names no action this application has and is refused. The same object offers the history
/// interface (`HistoryBusAdaptor`), served once the history is attached. Releases the name when
/// destroyed. Main thread only.
class ApplicationBusService {
public:
    /// Claims the bus name on `connection` (without queueing behind another owner) and exports the
    /// interface. Nothing when there is no bus or the name is taken; the reason is logged.
    [[nodiscard]] static std::unique_ptr<ApplicationBusService> publish(QDBusConnection connection,
                                                                        std::function<void()> onActivate);
    ~ApplicationBusService();

    /// Serves the history interface through `access` from now on.
    void attachHistory(std::shared_ptr<HistoryAccess> access);

    ApplicationBusService(const ApplicationBusService&) = delete;
    ApplicationBusService& operator=(const ApplicationBusService&) = delete;

private:
    ApplicationBusService(QDBusConnection connection, std::unique_ptr<QObject> exported, HistoryBusAdaptor* history);

    QDBusConnection connection_;
    std::unique_ptr<QObject> exported_;
    HistoryBusAdaptor* history_;  // owned by `exported_`
};

/// Asks the instance that owns the bus name to come to the front, without blocking the event loop.
/// `completion` runs once on the main thread: true when the instance answered, false when there is
/// no bus, no owner (also after the grace period for a name about to appear) or no answer in time.
void activateRunningInstance(QDBusConnection connection, std::function<void(bool answered)> completion);

}  // namespace corvale
