/*
 * Tests the permission store with scripted answers in place of the real checks. `Platform`
 * supplies the four operations from plain flags and counts requests and settings openings, so a
 * test changes a flag, calls the store and looks at its two values or the counters. The last test
 * uses the keyboard-based operations instead.
 */
#include "CorvaleCore/paste/PastePermissionStore.h"

#include "tests/support/ScriptedKeyboard.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

/// The operations of a store, answered and counted by the test.
struct Platform {
    // `access` and `trust` come first because the tests fill them by position, as in
    // `Platform{true}`.
    bool access = false;
    bool trust = false;
    /// What a request does to the access.
    bool requestGrants = false;
    int requests = 0;
    int settingsOpened = 0;

    // The operations point back at this object, so it must outlive the store and stay where it is.
    // Later changes to the flags are seen at the store's next check.
    std::shared_ptr<PastePermissionStore> makeStore() {
        return PastePermissionStore::make([this] { return access; },
                                          [this] {
                                              ++requests;
                                              // A request can add access but never takes it away.
                                              access = access || requestGrants;
                                              return access;
                                          },
                                          [this] { ++settingsOpened; }, [this] { return trust; });
    }
};

TEST(PastePermissionStoreTest, RestartIsSuggestedOnlyWhenAccessIsDeniedToATrustedProcess) {
    struct Case {
        bool access;
        bool trust;
        bool restartSuggested;
    };
    // All four combinations of access and trust are covered; only denied access with trust
    // suggests a restart.
    for (const Case c :
         {Case{false, true, true}, Case{false, false, false}, Case{true, true, false}, Case{true, false, false}}) {
        Platform platform{c.access, c.trust};
        const auto store = platform.makeStore();
        EXPECT_EQ(store->isGranted().value(), c.access);
        EXPECT_EQ(store->restartSuggested().value(), c.restartSuggested) << c.access << c.trust;

        // The same rule after a refresh from the opposite state.
        platform.access = !c.access;
        platform.trust = !c.trust;
        // Both inputs are inverted first, so the second refresh has to change the values back. For
        // denied and trusted, the suggestion goes from true to false and to true again; a refresh
        // that did nothing would leave the wrong value behind.
        store->refresh();
        platform.access = c.access;
        platform.trust = c.trust;
        store->refreshAfterReturning();
        EXPECT_EQ(store->isGranted().value(), c.access);
        EXPECT_EQ(store->restartSuggested().value(), c.restartSuggested);
    }
}

TEST(PastePermissionStoreTest, ObserversHearOnlyRealChanges) {
    Platform platform;
    const auto store = platform.makeStore();
    std::vector<bool> granted;
    std::vector<bool> restart;
    const Subscription grantedWatch = store->isGranted().subscribe([&](bool value) { granted.push_back(value); });
    const Subscription restartWatch =
        store->restartSuggested().subscribe([&](bool value) { restart.push_back(value); });

    // Nothing has changed yet, so this must add nothing to either list.
    store->refresh();
    platform.trust = true;
    store->refresh();
    store->refresh();
    // Access turns the grant to true and withdraws the suggestion although trust stays true.
    platform.access = true;
    store->refresh();
    store->refresh();

    // The first false in each list is the current value delivered on subscribing. The six
    // refreshes add only one change to the grant and two to the suggestion.
    EXPECT_EQ(granted, (std::vector<bool>{false, true}));
    EXPECT_EQ(restart, (std::vector<bool>{false, true, false}));
}

TEST(PastePermissionStoreTest, RequestAsksOnlyWhenMissingAndOpensSettingsOnlyWhenStillMissing) {
    {
        // Access is there from the start, so neither the request nor the settings may be used.
        Platform platform{true};
        platform.makeStore()->requestPermissions();
        EXPECT_EQ(platform.requests, 0);
        EXPECT_EQ(platform.settingsOpened, 0);
    }
    {
        Platform platform;
        // The request itself grants access, and the store must read that again before deciding
        // about the settings.
        platform.requestGrants = true;
        const auto store = platform.makeStore();
        store->requestPermissions();
        EXPECT_EQ(platform.requests, 1);
        EXPECT_EQ(platform.settingsOpened, 0);
        EXPECT_TRUE(store->isGranted().value());
    }
    {
        Platform platform;
        const auto store = platform.makeStore();
        store->requestPermissions();
        EXPECT_EQ(platform.requests, 1);
        EXPECT_EQ(platform.settingsOpened, 1);
        EXPECT_FALSE(store->isGranted().value());
    }
}

TEST(PastePermissionStoreTest, KeyboardThatCanPostGrantsAndNeverSuggestsARestart) {
    auto keyboard = std::make_shared<testing::ScriptedKeyboard>();
    const auto store = PastePermissionStore::make(keyboard);
    EXPECT_TRUE(store->isGranted().value());
    EXPECT_FALSE(store->restartSuggested().value());

    // Access and trust ask the same keyboard, so both turn false together and no restart is
    // suggested.
    keyboard->mayPost = false;
    store->requestPermissions();
    EXPECT_FALSE(store->isGranted().value());
    EXPECT_FALSE(store->restartSuggested().value());

    // Without a keyboard the checks answer false instead of using a null pointer.
    const auto withoutKeyboard = PastePermissionStore::make(nullptr);
    EXPECT_FALSE(withoutKeyboard->isGranted().value());
    EXPECT_FALSE(withoutKeyboard->restartSuggested().value());
}

}  // namespace
}  // namespace corvale
