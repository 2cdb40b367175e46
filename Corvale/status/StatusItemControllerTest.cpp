/*
 * Checks the tray icon's controller from start to stop, and the two functions that turn health and
 * the update flag into badges and a label. `init` builds a fresh controller for each test but
 * leaves it stopped, so a test can change the health first. Tests then publish through `health_`,
 * `updates_` or `settings_` and read the result back from the controller and its tray icon. Health
 * and artwork changes show at once, while an update needs a turn of `queue_`, which the tests run
 * by hand.
 */
#include "Corvale/status/MenuControllerIntl.h"
#include "Corvale/status/StatusItemController.h"
#include "Corvale/status/StatusItemPresentation.h"
#include "tests/support/ApplicationParts.h"
#include "tests/support/Eventually.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/ScriptedUpdates.h"
#include "tests/support/TurnByTurnMainQueue.h"

#include <QSystemTrayIcon>
#include <QTest>

#include <optional>

using namespace corvale;
using namespace corvale::testing;

namespace {

// Starts from default inputs and then overwrites the three fields the tray reads, so a test names
// its badge and text directly instead of finding inputs that lead to them.
ApplicationHealth health(ApplicationHealth::Badge badge, std::string description, bool paused = false) {
    ApplicationHealth value{ApplicationHealth::Inputs{}};
    value.badge = badge;
    value.description = std::move(description);
    value.isCapturePaused = paused;
    return value;
}

}  // namespace

// Lets the badge travel through QTest's data table, which stores its cells by meta type. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(ApplicationHealth::Badge)

/// The tray icon over the real settings and history in a temporary folder, with the health and the
/// update flag set by the test and a main queue run turn by turn.
class StatusItemControllerTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        queue_ = std::make_shared<TurnByTurnMainQueue>();
        parts_.emplace(queue_);
        settings_ = parts_->makeSettings();
        store_ = parts_->makeStore({});
        // The history loads on its worker; the menus read it once it is published.
        QVERIFY(eventually([&] {
            queue_->runTurn();
            return !store_->isLoading().value();
        }));
        updates_ = std::make_shared<ScriptedUpdates>();
        // Every test begins with this health, so "Ready" is the tool tip expected after a plain
        // `start`.
        health_ = std::make_shared<Observable<ApplicationHealth>>(health(ApplicationHealth::Badge::none, "Ready"));
        controller_ = StatusItemController::make({
            .menu = {.mainQueue = queue_,
                     .store = store_,
                     .actions = {},
                     .permissions = parts_->makePermissions(),
                     .settings = settings_,
                     .updates = updates_,
                     .frontmostApplication = [] { return nullptr; },
                     .quit = [] {},
                     .openUpdateWebsite = [] {}},
            .health = health_,
            .statusRows = MenuController::RowStyle::drawn,
        });
    }

    // The controller goes first because its environment shares the store and the settings. The
    // queue is then drained while `parts_` still exists, so that work posted during the teardown
    // runs before the parts are gone.
    void cleanup() {
        controller_.reset();
        store_.reset();
        settings_.reset();
        while (queue_->runTurn() > 0) {
        }
        parts_.reset();
    }

    void theBadgesAndTheLabelFollowTheHealthAndTheUpdate_data() {
        QTest::addColumn<ApplicationHealth::Badge>("badge");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("update");
        // Empty when no problem badge is expected, which differs from a badge whose flags are all
        // false.
        QTest::addColumn<std::optional<StatusBadgeFlags>>("problem");
        QTest::addColumn<QString>("label");
        using Badge = ApplicationHealth::Badge;
        const QString suffix = " — " + MenuControllerIntl::newVersionAvailable();
        QTest::newRow("all well") << Badge::none << false << false << std::optional<StatusBadgeFlags>() << "Ready";
        // The fullest case: an exclamation, a pause and an update badge together, and "Ready"
        // followed by the suffix. Being paused shows in the badges but never changes the label, as
        // the "paused only" row confirms.
        QTest::newRow("attention, paused, update")
            << Badge::attention << true << true
            << std::optional<StatusBadgeFlags>(StatusBadgeFlags{.showsExclamation = true}) << "Ready" + suffix;
        QTest::newRow("permission required")
            << Badge::permissionRequired << false << false
            << std::optional<StatusBadgeFlags>(StatusBadgeFlags{.showsPermissionRequired = true}) << "Ready";
        QTest::newRow("paused only") << Badge::none << true << false << std::optional<StatusBadgeFlags>() << "Ready";
    }

    void theBadgesAndTheLabelFollowTheHealthAndTheUpdate() {
        QFETCH(ApplicationHealth::Badge, badge);
        QFETCH(bool, paused);
        QFETCH(bool, update);
        QFETCH(std::optional<StatusBadgeFlags>, problem);
        QFETCH(QString, label);
        const ApplicationHealth value = health(badge, "Ready", paused);
        // Calls the two functions directly, so neither a started controller nor a queue turn is
        // involved.
        QCOMPARE(statusBadges(value, update),
                 (StatusBadges{.problem = problem, .showsPause = paused, .showsUpdate = update}));
        QCOMPARE(QString::fromStdString(statusLabel(value, update)), label);
    }

    void startingDrawsTheHealthAtOnceAndASecondStartMakesNothingNew() {
        controller_->start({});
        QSystemTrayIcon* const tray = controller_->trayIcon();
        QVERIFY(tray);
        // No turn has been run since `start`, so this tool tip can only come from a drawing made
        // inside it.
        QCOMPARE(tray->toolTip(), QStringLiteral("Ready"));
        QVERIFY(!tray->icon().isNull());
        QVERIFY(controller_->latestHealth().has_value());
        const auto menu = controller_->menu();
        QVERIFY(menu);
        QCOMPARE(tray->contextMenu(), menu->statusMenu());

        controller_->start({});
        // The same pointers as before mean that neither the tray icon nor the menu controller was
        // rebuilt.
        QCOMPARE(controller_->trayIcon(), tray);
        QCOMPARE(controller_->menu(), menu);
    }

    void anUpdateIsDrawnOnALaterTurnFromTheLastHealth() {
        // Set before `start`, so that the problem and pause badges are already there when the
        // update arrives.
        health_->set(health(ApplicationHealth::Badge::attention, "Needs you", true));
        controller_->start({});
        // Empties the queue of whatever `start` posted, so the single turn run below belongs to
        // the update.
        while (queue_->runTurn() > 0) {
        }
        updates_->available.set(true);
        QVERIFY(!controller_->badges().showsUpdate);  // not in the turn that published it
        queue_->runTurn();
        QVERIFY(controller_->badges().showsUpdate);
        // The pause and the problem survive because the update is drawn together with the stored
        // health, not in place of it.
        QVERIFY(controller_->badges().showsPause);
        QCOMPARE(controller_->badges().problem, std::optional(StatusBadgeFlags{.showsExclamation = true}));
        QCOMPARE(controller_->trayIcon()->toolTip().toStdString(),
                 "Needs you — " + MenuControllerIntl::newVersionAvailable().toStdString());
    }

    void onlyAnotherIconReplacesTheImage() {
        controller_->start({});
        // The cache key identifies the icon's contents, and a newly built icon gets a new one. An
        // equal key therefore shows that no redraw took place, which comparing pictures could not
        // tell.
        const qint64 drawn = controller_->trayIcon()->icon().cacheKey();
        settings_->menubarIcon().set(settings_->menubarIcon().value());
        QCOMPARE(controller_->trayIcon()->icon().cacheKey(), drawn);
        // Picks whichever of the two icons is not the current one, so the test does not depend on
        // the default setting.
        settings_->menubarIcon().set(settings_->menubarIcon().value() == MenubarIcon::history ? MenubarIcon::copy
                                                                                              : MenubarIcon::history);
        QVERIFY(controller_->trayIcon()->icon().cacheKey() != drawn);
    }

    void afterStoppingNothingIsDrawnAndTheLastHealthIsKept() {
        controller_->start({});
        controller_->stop();
        QVERIFY(!controller_->trayIcon());
        QVERIFY(!controller_->menu());
        // Both changes are published while stopped. Draining the queue afterwards shows that
        // neither reaches the controller, even on a later turn.
        health_->set(health(ApplicationHealth::Badge::attention, "Later"));
        updates_->available.set(true);
        while (queue_->runTurn() > 0) {
        }
        QCOMPARE(controller_->latestHealth()->description, std::string("Ready"));
        QVERIFY(!controller_->badges().showsUpdate);

        controller_->start({});  // a later start builds everything afresh
        QVERIFY(controller_->trayIcon());
        // No turn is run after this `start`: the first drawing reads the update flag itself, so
        // the suffix appears together with the health published while stopped.
        QCOMPARE(controller_->trayIcon()->toolTip().toStdString(),
                 "Later — " + MenuControllerIntl::newVersionAvailable().toStdString());
    }

private:
    // Members are destroyed in reverse order, so the controller would go first and the queue last
    // even without `cleanup`.
    std::shared_ptr<TurnByTurnMainQueue> queue_;
    std::optional<ApplicationParts> parts_;
    std::shared_ptr<SettingsStore> settings_;
    std::shared_ptr<BackgroundHistoryStore> store_;
    std::shared_ptr<ScriptedUpdates> updates_;
    std::shared_ptr<Observable<ApplicationHealth>> health_;
    std::shared_ptr<StatusItemController> controller_;
};

CORVALE_REGISTER_QTEST(StatusItemControllerTest);
#include "StatusItemControllerTest.moc"
