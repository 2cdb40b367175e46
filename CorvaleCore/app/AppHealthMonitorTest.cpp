#include "Corvale/shell/AppHealthMonitor.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ApplicationParts.h"
#include "tests/support/QtTestRegistry.h"

#include <QTest>

#include <optional>

using namespace corvale;
using namespace corvale::testing;
using namespace std::chrono_literals;

/// The health of the real core objects, on a main queue pumped by hand.
class AppHealthMonitorTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        queue_ = std::make_shared<ManualMainQueue>();
        parts_.emplace(queue_);
        settings_ = parts_->makeSettings();
        monitor_ = *parts_->makeMonitor(0.5s);
        permissions_ = parts_->makePermissions();
        store_ = parts_->makeStore({});
        login_ = parts_->makeLogin(false);
        shortcuts_ = ShortcutSettingsStore::make(
            settings_, parts_->makeHotKeys(), true, [] {}, [] {});
        QVERIFY(queue_->runUntil([&] { return !store_->isLoading().value(); }, 10s));
    }

    void cleanup() {
        health_.reset();
        shortcuts_.reset();
        login_.reset();
        store_.reset();
        monitor_.reset();
        settings_.reset();
        parts_.reset();
    }

    void theFirstStatusIsComputedAtOnce() {
        settings_->immediatelyPasteFromGlobalMenu().set(true);
        make();
        QCOMPARE(health_->status().value().badge, ApplicationHealth::Badge::permissionRequired);
    }

    void aSettingThatMattersChangesTheStatusOnceAndOneThatDoesNotChangesNothing() {
        make();
        health_->start();
        std::vector<ApplicationHealth> published;
        const auto subscription = health_->status().subscribe(
            skippingFirst<ApplicationHealth>([&](const ApplicationHealth& health) { published.push_back(health); }));

        settings_->showContentTypes().set(!settings_->showContentTypes().value());
        settings_->menubarIcon().set(MenubarIcon::copy);
        queue_->runUntilIdle();
        QVERIFY(published.empty());

        settings_->immediatelyPasteFromGlobalMenu().set(true);
        QVERIFY(published.empty());  // on a later turn, when the change has happened
        queue_->runUntilIdle();
        QCOMPARE(published.size(), 1u);
        QCOMPARE(published.back().badge, ApplicationHealth::Badge::permissionRequired);

        *parts_->pasteAccess = true;
        permissions_->refresh();
        queue_->runUntilIdle();
        QCOMPARE(published.size(), 2u);
        QCOMPARE(published.back().badge, ApplicationHealth::Badge::none);
    }

    void aShortcutThatDoesNotWorkNeedsAttention() {
        parts_->globalShortcuts->heldElsewhere.push_back(
            KeyCombination{settings_->menuHotKey().value().keyCode,
                           HotKeyManager::carbonModifiers(settings_->menuHotKey().value().modifiers)});
        make();
        health_->start();
        shortcuts_->start();
        queue_->runUntilIdle();  // the desktop's answers
        QVERIFY(shortcuts_->hasUnavailableShortcut().value());
        queue_->runUntilIdle();
        QCOMPARE(health_->status().value().badge, ApplicationHealth::Badge::attention);
    }

    void startingTwiceObservesOnceAndStoppingKeepsTheLastStatus() {
        make();
        health_->start();
        health_->start();
        int refreshes = 0;
        const auto subscription = health_->status().subscribe(
            skippingFirst<ApplicationHealth>([&](const ApplicationHealth&) { ++refreshes; }));
        settings_->immediatelyPasteFromGlobalMenu().set(true);
        QCOMPARE(queue_->runUntilIdle(), 1u);  // one observation, one refresh
        QCOMPARE(refreshes, 1);

        health_->stopObserving();
        settings_->immediatelyPasteFromGlobalMenu().set(false);
        queue_->runUntilIdle();
        QCOMPARE(refreshes, 1);
        QCOMPARE(health_->status().value().badge, ApplicationHealth::Badge::permissionRequired);
    }

private:
    void make() {
        health_ = AppHealthMonitor::make(queue_, settings_, permissions_, store_, login_, shortcuts_, monitor_);
    }

    std::shared_ptr<ManualMainQueue> queue_;
    std::optional<ApplicationParts> parts_;
    std::shared_ptr<SettingsStore> settings_;
    std::shared_ptr<ClipboardMonitor> monitor_;
    std::shared_ptr<PastePermissionStore> permissions_;
    std::shared_ptr<BackgroundHistoryStore> store_;
    std::shared_ptr<LoginItemState> login_;
    std::shared_ptr<ShortcutSettingsStore> shortcuts_;
    std::shared_ptr<AppHealthMonitor> health_;
};

CORVALE_REGISTER_QTEST(AppHealthMonitorTest);

#include "AppHealthMonitorTest.moc"
