/*
 * Keeps one tray icon, its tool tip and its menu in step with the application's health, the update
 * flag, the chosen artwork and the palette. `start` builds the tray and a menu controller, then
 * subscribes. Health and update changes pass through `render`, which stores the health and the
 * badges; artwork and palette changes go straight to `drawIcon` and reuse the stored badges.
 * `tray_` doubles as the started flag, and the callbacks test it because `stop` keeps the last
 * health.
 */
#include "Corvale/status/StatusItemController.h"

#include "Corvale/look/DesktopPalette.h"
#include "Corvale/look/MenubarIconImage.h"
#include "Corvale/status/StatusItemPresentation.h"
#include "CorvaleCore/runtime/AppLogger.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>

namespace corvale {

std::shared_ptr<StatusItemController> StatusItemController::make(Environment environment) {
    return std::shared_ptr<StatusItemController>(new StatusItemController(std::move(environment)));
}

StatusItemController::StatusItemController(Environment environment) : environment_(std::move(environment)) {}

// Weak references no longer lock at this point, so a callback set off by this `stop` does nothing.
StatusItemController::~StatusItemController() { stop(); }

bool StatusItemController::isUpdateAvailable() const {
    const auto& updates = environment_.menu.updates;
    return updates && updates->isUpdateAvailable().value();
}

void StatusItemController::start(std::weak_ptr<MenuActionHandling> actions) {
    if (tray_) return;
    tray_ = std::make_unique<QSystemTrayIcon>();
    // Works only because `make` puts the object in a shared_ptr. A strong capture would keep the
    // controller alive through its own subscriptions until `stop`.
    const std::weak_ptr<StatusItemController> weak = weak_from_this();
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                     [weak](QSystemTrayIcon::ActivationReason reason) {
                         auto self = weak.lock();
                         if (self && reason == QSystemTrayIcon::Trigger) self->openStatusMenuAtPointer();
                     });

    // A copy, so that `environment_.menu` stays intact for another `start` after a `stop`.
    MenuController::Environment menuEnvironment = environment_.menu;
    menuEnvironment.actions = std::move(actions);
    menu_ = MenuController::make(std::move(menuEnvironment), environment_.statusRows);
    tray_->setContextMenu(menu_->statusMenu());

    const auto mainQueue = environment_.menu.mainQueue;
    if (const auto& updates = environment_.menu.updates) {
        subscriptions_.push_back(updates->isUpdateAvailable().subscribe([weak, mainQueue](const bool&) {
            // The published value is ignored, since `render` reads the flag again when the posted
            // turn runs. Clearing the subscriptions does not take back a turn already posted,
            // hence the checks inside it.
            mainQueue->post([weak] {
                auto self = weak.lock();
                if (self && self->tray_ && self->latestHealth_) self->render(*self->latestHealth_);
            });
        }));
    }
    // Subscribing delivers the current health at once, which makes the first drawing, so `tray_`
    // must exist by now.
    subscriptions_.push_back(environment_.health->subscribe([weak](const ApplicationHealth& health) {
        if (auto self = weak.lock(); self && self->tray_) self->render(health);
    }));
    subscriptions_.push_back(
        environment_.menu.settings->menubarIcon().subscribe(changesOnly<MenubarIcon>([weak](const MenubarIcon&) {
            if (auto self = weak.lock(); self && self->tray_) self->drawIcon();
        })));
    subscriptions_.push_back(observePaletteChanges([weak] {
        if (auto self = weak.lock(); self && self->tray_) self->drawIcon();
    }));
    tray_->show();
    // Without a tray host the icon shows nowhere; the log says once how to reach Corvale then.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        AppLogger::core().info(
            "No system tray shows Corvale's icon in this session; open the history with 'corvale menu' or "
            "'corvale history'");
    }
}

void StatusItemController::stop() {
    if (tray_) {
        tray_->hide();
        // The menu belongs to the menu controller, so the tray lets go of it before `menu_` is
        // dropped.
        tray_->setContextMenu(nullptr);
    }
    subscriptions_.clear();
    tray_.reset();
    menu_.reset();
}

void StatusItemController::showQuickMenu() {
    // The menu is shown in a nested event loop; keep its controller alive until it returns, even if
    // the item is stopped meanwhile.
    if (auto menu = menu_) menu->showQuickMenu();
}

void StatusItemController::render(const ApplicationHealth& health) {
    latestHealth_ = health;
    const bool updateAvailable = isUpdateAvailable();
    // Set before `drawIcon`, which composes the icon from the stored badges.
    badges_ = statusBadges(health, updateAvailable);
    drawIcon();
    tray_->setToolTip(QString::fromStdString(statusLabel(health, updateAvailable)));
}

void StatusItemController::drawIcon() {
    const MenubarIconImage image = menubarIconImage(environment_.menu.settings->menubarIcon().value());
    // Read at each drawing, so a redraw after a palette change picks up the new colour.
    const QColor tint = QGuiApplication::palette().color(QPalette::WindowText);
    tray_->setIcon(statusIcon(image.shape, tint, badges_));
}

void StatusItemController::openStatusMenuAtPointer() {
    // A tray host that shows exported menus opens the menu itself.
    if (environment_.statusRows == MenuController::RowStyle::exported || !menu_) return;
    menu_->statusMenu()->popup(QCursor::pos());
}

MenuController::RowStyle statusMenuRowStyle() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcherName)) {
        return MenuController::RowStyle::drawn;
    }
    QDBusInterface watcher(watcherName, QStringLiteral("/StatusNotifierWatcher"), watcherName, bus);
    // A watcher can run without a host, so its presence alone does not decide. A property that
    // cannot be read gives an invalid QVariant, whose `toBool` is false, and the style is then
    // `drawn`.
    const QVariant hostRegistered = watcher.property("IsStatusNotifierHostRegistered");
    return hostRegistered.toBool() ? MenuController::RowStyle::exported : MenuController::RowStyle::drawn;
}

}  // namespace corvale
