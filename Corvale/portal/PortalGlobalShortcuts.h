#pragma once

#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/runtime/SerialOperations.h"
#include "CorvaleCore/shortcuts/DesktopShortcutBinding.h"
#include "CorvaleCore/shortcuts/HotKeyRegistering.h"

#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace corvale {

/// Where the global-shortcuts portal is found on the session bus.
namespace PortalDefaults {
inline const QString serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString globalShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
inline const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
/// How long a call to the portal may take before it counts as unanswered. A dialog the portal
/// shows the user does not count: its answer comes later, as a response.
inline constexpr int callTimeoutMilliseconds = 5000;
}  // namespace PortalDefaults

class PortalSignalReceiver;

/// The global shortcuts of a Wayland session: through the desktop portal's GlobalShortcuts
/// interface where the session's portal offers it (KDE Plasma, GNOME 48 and later, Hyprland), else
/// through `fallback` (key grabs on the session's Xwayland), with `binding` telling that the user
/// binds `corvale menu` in the desktop's settings instead. Which of the two is found out with the
/// first registration; until then `binding` says `desktopSettings`.
///
/// With the portal, every change of the registrations binds the whole set anew in a session of its
/// own: a session binds its shortcuts once, as the portal's dialog asks the user once. Each
/// shortcut goes by its action's `identifier` (the registration id is the action's raw value),
/// with the action's title and the recorded key as the preferred trigger
/// (`DesktopShortcutTriggers::portalTrigger`). The desktop chooses the trigger; what it bound
/// becomes `binding`'s `boundTriggers`, also when the user changes them later. A registration
/// completes once the portal has answered: refused (the user declined, or the portal failed) it
/// gives `HotKeyError::desktopRefused`, and the registrations stay as they were. An activation runs
/// the shortcut's trigger, or the capture handler while one is set.
///
/// Main thread only: calls, completions, activations and `binding`'s observers. Registrations are
/// carried out one at a time, in the order of the calls.
class PortalGlobalShortcuts final : public HotKeyRegistering,
                                    public std::enable_shared_from_this<PortalGlobalShortcuts> {
public:
    /// Talks to the portal on `bus`; `fallback` takes over where it offers no global shortcuts.
    /// `desktopIsSway` is passed on to `binding`.
    [[nodiscard]] static std::shared_ptr<PortalGlobalShortcuts> make(QDBusConnection bus,
                                                                     std::shared_ptr<HotKeyRegistering> fallback,
                                                                     bool desktopIsSway);
    ~PortalGlobalShortcuts() override;
    PortalGlobalShortcuts(const PortalGlobalShortcuts&) = delete;
    PortalGlobalShortcuts& operator=(const PortalGlobalShortcuts&) = delete;

    [[nodiscard]] const CaptureHandler& captureHandler() const override { return captureHandler_; }
    void setCaptureHandler(CaptureHandler handler) override;
    void registerHotKey(std::uint32_t id, const HotKey& hotKey, Trigger trigger, Completion completion) override;
    void unregister(std::uint32_t id) override;
    void unregisterAll() override;

    /// How the shortcuts are bound now.
    [[nodiscard]] const Observable<DesktopShortcutBinding>& binding() const { return binding_; }

    /// Asks the portal to show the desktop's dialog for changing the shortcuts, where it can
    /// (`binding().portalCanConfigure`).
    void configureShortcuts();

private:
    struct Registration {
        HotKey hotKey;
        Trigger trigger;
    };
    using Registrations = std::map<std::uint32_t, Registration>;
    friend class PortalSignalReceiver;

    PortalGlobalShortcuts(QDBusConnection bus, std::shared_ptr<HotKeyRegistering> fallback, bool desktopIsSway);

    /// Finds out, once, whether the portal offers global shortcuts, then calls `then`.
    void discover(Task then);
    /// Binds `registrations` in a new session, replacing the session in use when it succeeds;
    /// `then` learns whether it did.
    void bind(Registrations registrations, std::function<void(bool bound)> then);
    void closeSession();
    /// Calls `method` of the portal with `arguments` as a request whose response comes to
    /// `onResponse` (nothing when the call failed or the request was cancelled).
    void request(const QString& method, QList<QVariant> arguments,
                 std::function<void(std::optional<QVariantMap>)> onResponse);
    void showBoundTriggers(const QVariant& shortcuts);
    void activated(const QString& sessionHandle, const QString& shortcutId);
    void answer(const Completion& completion, HotKeyResult<void> result);

    QDBusConnection bus_;
    const std::shared_ptr<HotKeyRegistering> fallback_;
    const std::unique_ptr<PortalSignalReceiver> receiver_;
    Observable<DesktopShortcutBinding> binding_;
    CaptureHandler captureHandler_;
    /// Whether the portal offers global shortcuts; nothing until found out.
    std::optional<bool> portalOffered_;
    std::uint32_t portalVersion_ = 0;
    Registrations registrations_;
    QString sessionHandle_;
    std::uint64_t nextToken_ = 1;
    SerialOperations operations_;
};

}  // namespace corvale
