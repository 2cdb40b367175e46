/*
 * Checks when the health monitor recomputes its status and when it publishes one. The fixture
 * builds the sources on a hand-pumped main queue, and each test creates the monitor itself once
 * the sources are in the state it needs. Posted work runs only inside runUntilIdle, so a test can
 * look at the status both before and after the recomputation that a change has requested.
 */
#include "CorvaleCore/app/AppHealthMonitor.h"

#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ApplicationParts.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using namespace std::chrono_literals;

/// The health of the real core objects, on a main queue pumped by hand; the history and the login
/// item work on its runners.
class AppHealthMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = parts.makeSettings();
        auto made = parts.makeMonitor(0.5s);
        ASSERT_TRUE(made) << made.error().description();
        monitor = *made;
        permissions = parts.makePermissions();
        store = parts.makeStore({});
        login = parts.makeLogin(false);
        shortcuts = ShortcutSettingsStore::make(
            settings, parts.makeHotKeys(), true, [] {}, [] {});
        // Drains the work queued while the parts were built, so the history has loaded and later
        // runs of the queue contain only what a test causes.
        queue->runUntilIdle();
        ASSERT_FALSE(store->isLoading().value());
    }

    // Kept out of SetUp because construction already computes a status; a test may change the
    // sources first.
    void make() { health = AppHealthMonitor::make(queue, settings, permissions, store, login, shortcuts, monitor); }

    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    // Initialized from queue, which therefore has to be declared before it.
    testing::ApplicationParts parts{queue, queue->taskRunners()};
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<ClipboardMonitor> monitor;
    std::shared_ptr<PastePermissionStore> permissions;
    std::shared_ptr<BackgroundHistoryStore> store;
    std::shared_ptr<LoginItemState> login;
    std::shared_ptr<ShortcutSettingsStore> shortcuts;
    std::shared_ptr<AppHealthMonitor> health;
};

TEST_F(AppHealthMonitorTest, TheFirstStatusIsComputedAtOnce) {
    settings->immediatelyPasteFromGlobalMenu().set(true);
    // Neither start nor the queue runs here, so the status below can only come from the
    // constructor.
    make();
    EXPECT_EQ(health->status().value().badge, ApplicationHealth::Badge::permissionRequired);
}

TEST_F(AppHealthMonitorTest, ASettingThatMattersChangesTheStatusOnceAndOneThatDoesNotChangesNothing) {
    make();
    health->start();
    std::vector<ApplicationHealth> published;
    const auto subscription = health->status().subscribe(
        skippingFirst<ApplicationHealth>([&](const ApplicationHealth& status) { published.push_back(status); }));

    // Both changes are announced and lead to recomputations, but the health comes out equal and is
    // not published.
    settings->showContentTypes().set(!settings->showContentTypes().value());
    settings->menubarIcon().set(MenubarIcon::copy);
    queue->runUntilIdle();
    EXPECT_TRUE(published.empty());

    settings->immediatelyPasteFromGlobalMenu().set(true);
    EXPECT_TRUE(published.empty());  // on a later turn, when the change has happened
    queue->runUntilIdle();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published.back().badge, ApplicationHealth::Badge::permissionRequired);

    *parts.pasteAccess = true;
    // The permission store takes up the changed access only when refreshed; its new value then
    // reaches the monitor through the subscription to the permission.
    permissions->refresh();
    queue->runUntilIdle();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published.back().badge, ApplicationHealth::Badge::none);
}

TEST_F(AppHealthMonitorTest, AShortcutThatDoesNotWorkNeedsAttention) {
    // The menu shortcut's own combination is marked as taken before shortcuts->start(), so that
    // registering it fails.
    parts.globalShortcuts->heldElsewhere.push_back(
        KeyCombination{settings->menuHotKey().value().keyCode,
                       HotKeyManager::carbonModifiers(settings->menuHotKey().value().modifiers)});
    make();
    health->start();
    // Started after the monitor, so the failure has to arrive through an announcement and not
    // through the first computation.
    shortcuts->start();
    queue->runUntilIdle();  // the desktop's answers, then the recomputation
    ASSERT_TRUE(shortcuts->hasUnavailableShortcut().value());
    EXPECT_EQ(health->status().value().badge, ApplicationHealth::Badge::attention);
}

TEST_F(AppHealthMonitorTest, StartingTwiceObservesOnceAndStoppingKeepsTheLastStatus) {
    make();
    health->start();
    health->start();
    int refreshes = 0;
    const auto subscription =
        health->status().subscribe(skippingFirst<ApplicationHealth>([&](const ApplicationHealth&) { ++refreshes; }));
    settings->immediatelyPasteFromGlobalMenu().set(true);
    // The count is of tasks run: a second set of subscriptions would have posted a second refresh
    // and made it 2.
    EXPECT_EQ(queue->runUntilIdle(), 1u);  // one observation, one refresh
    EXPECT_EQ(refreshes, 1);

    health->stopObserving();
    settings->immediatelyPasteFromGlobalMenu().set(false);
    queue->runUntilIdle();
    EXPECT_EQ(refreshes, 1);
    // The setting is off again, yet the status still shows the badge from the last refresh before
    // observation stopped.
    EXPECT_EQ(health->status().value().badge, ApplicationHealth::Badge::permissionRequired);
}

}  // namespace
}  // namespace corvale
