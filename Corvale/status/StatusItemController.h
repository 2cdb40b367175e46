#pragma once

#include "Corvale/status/MenuController.h"
#include "Corvale/status/StatusIconComposition.h"
#include "CorvaleCore/app/AppComponents.h"
#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/services/ApplicationHealth.h"

#include <QColor>

#include <memory>
#include <optional>
#include <vector>

class QSystemTrayIcon;

namespace corvale {

/// The application's face: one icon in the desktop's tray showing the artwork the user chose, with
/// up to three badges composed into it (the problem or permission badge at the lower right, the
/// pause badge at the upper left, the update badge at the lower left), the health description as its
/// tool tip, and the status menu of its `MenuController`. A click on the icon opens the status menu
/// where Qt draws it; a tray host that shows exported menus opens it itself.
///
/// The icon is a `QSystemTrayIcon`: a StatusNotifierItem when a tray host watches on the session
/// bus, otherwise an XEmbed icon in the tray. Its artwork is a template tinted with the palette's
/// text colour, and is drawn again when the palette changes.
///
/// Main thread only. Health and icon changes are drawn in the turn that publishes them; a change of
/// the update flag is drawn on a later turn of the main queue, after the health change of the same
/// turn. Every observation holds the controller weakly.
class StatusItemController final : public StatusItemControlling,
                                   public std::enable_shared_from_this<StatusItemController> {
public:
    struct Environment {
        /// What the menus are made from; its `actions` are those given to `start`.
        MenuController::Environment menu;
        /// The health shown: the health monitor's status in the program.
        std::shared_ptr<const Observable<ApplicationHealth>> health;
        /// How the tray host shows the status menu; `statusMenuRowStyle` tells it.
        MenuController::RowStyle statusRows = MenuController::RowStyle::drawn;
    };

    /// Shows nothing until `start`.
    [[nodiscard]] static std::shared_ptr<StatusItemController> make(Environment environment);

    ~StatusItemController() override;
    StatusItemController(const StatusItemController&) = delete;
    StatusItemController& operator=(const StatusItemController&) = delete;

    /// Shows the icon, makes a new menu controller calling `actions`, and draws the current health
    /// before returning. A second call while started does nothing.
    void start(std::weak_ptr<MenuActionHandling> actions) override;
    /// Removes the icon, drops the menu controller and ends the observations; the last health drawn
    /// is kept.
    void stop() override;
    /// Pops the quick menu up at the pointer; nothing while stopped.
    void showQuickMenu() override;

    /// The tray icon while started, else null.
    [[nodiscard]] QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    /// The menus while started, else null.
    [[nodiscard]] const std::shared_ptr<MenuController>& menu() const { return menu_; }
    /// The health drawn last; nothing before the first.
    [[nodiscard]] const std::optional<ApplicationHealth>& latestHealth() const { return latestHealth_; }
    /// The badges drawn last.
    [[nodiscard]] const StatusBadges& badges() const { return badges_; }

private:
    explicit StatusItemController(Environment environment);

    [[nodiscard]] bool isUpdateAvailable() const;
    void render(const ApplicationHealth& health);
    void drawIcon();
    void openStatusMenuAtPointer();

    Environment environment_;
    std::optional<ApplicationHealth> latestHealth_;
    StatusBadges badges_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::shared_ptr<MenuController> menu_;
    std::vector<Subscription> subscriptions_;
};

/// Whether a tray host on the session bus shows StatusNotifierItems, whose menus are exported; Qt
/// then makes the tray icon one. Otherwise the icon is embedded in an XEmbed tray and Qt draws the
/// menu. Asks the bus once, as Qt does when it makes the icon.
[[nodiscard]] MenuController::RowStyle statusMenuRowStyle();

}  // namespace corvale
