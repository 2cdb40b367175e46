#include "CorvaleCore/app/AppRuntimeBindings.h"

#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/runtime/ObserverList.h"
#include "tests/support/ApplicationParts.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvale {
namespace {

using namespace std::chrono_literals;

constexpr double secondsPerDay = 86'400;

ClipboardItem textItem(std::string_view text, Date date) {
    return ClipboardItem(Uuid::random(), ClipboardItem::Kind::text, date, std::string(text), {}, {}, {}, false);
}

/// The bindings over the real core objects, on a main queue pumped by hand, with the clipboard, the
/// permission, the login registration and the shortcuts scripted; the history and the login item
/// work on the queue's runners.
class AppRuntimeBindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        now_ = std::make_shared<Date>(Date::now());
        settings_ = parts_.makeSettings();
        auto monitor = parts_.makeMonitor(0.5s);
        ASSERT_TRUE(monitor) << monitor.error().description();
        monitor_ = *monitor;
        permissions_ = parts_.makePermissions();
        login_ = parts_.makeLogin(false);
        shortcuts_ = ShortcutSettingsStore::make(
            settings_, parts_.makeHotKeys(), true, [] {}, [] {});
    }

    /// Makes the store (with the given age limit, timed by the test's clock) and binds.
    void bind(std::optional<std::int64_t> retentionDays = std::nullopt) {
        BackgroundHistoryStore::Configuration configuration;
        configuration.store.maxItems = settings_->maxHistoryItems().value();
        configuration.store.maxStorageBytes = SettingsStore::storageBytes(settings_->maxHistoryStorageMB().value());
        configuration.store.retentionDays = retentionDays;
        configuration.store.now = [now = now_] { return *now; };
        store_ = parts_.makeStore(std::move(configuration));
        bindings_ = AppRuntimeBindings::make(queue_, settings_, permissions_, {store_, store_, store_}, login_,
                                             shortcuts_, monitor_, [this](std::function<void()> becameActive) {
                                                 return activations_.add([becameActive] { becameActive(); });
                                             });
        bindings_->start();
        queue_->runUntilIdle();
        ASSERT_FALSE(store_->isLoading().value());
    }

    void appendAndWait(const std::vector<std::string>& texts) {
        for (const auto& text : texts)
            EXPECT_TRUE(store_->append(textItem(text, *now_)));
        queue_->runUntilIdle();
        EXPECT_EQ(previews().size(), texts.size());
    }

    /// Returns once the history's worker has done everything asked of it so far and published.
    void settleHistory() {
        bool done = false;
        store_->flush([&](bool) { done = true; });
        queue_->runUntilIdle();
        ASSERT_TRUE(done);
    }

    std::vector<std::string> previews() const {
        std::vector<std::string> result;
        for (const auto& entry : store_->items().value())
            result.push_back(entry.preview);
        return result;
    }

    bool pasteRegistered() const { return shortcuts_->workingActions().contains(ShortcutAction::pastePrevious); }

    std::shared_ptr<ManualMainQueue> queue_ = std::make_shared<ManualMainQueue>();
    testing::ApplicationParts parts_{queue_, queue_->taskRunners()};
    std::shared_ptr<Date> now_;
    std::shared_ptr<SettingsStore> settings_;
    std::shared_ptr<ClipboardMonitor> monitor_;
    std::shared_ptr<PastePermissionStore> permissions_;
    std::shared_ptr<LoginItemState> login_;
    std::shared_ptr<ShortcutSettingsStore> shortcuts_;
    std::shared_ptr<BackgroundHistoryStore> store_;
    std::shared_ptr<AppRuntimeBindings> bindings_;
    ObserverList<> activations_;
};

TEST_F(AppRuntimeBindingsTest, ACopyReachesTheHistory) {
    bind();
    queue_->advance(0.5s);
    EXPECT_EQ(parts_.reader->waitingCount(), 1u);
    parts_.reader->answerFrom(*parts_.board);  // the first poll learns the clipboard's origin
    queue_->runUntilIdle();

    parts_.copy("copied elsewhere");
    queue_->runUntilIdle();
    if (parts_.reader->waitingCount() == 0) queue_->advance(0.5s);
    EXPECT_EQ(parts_.reader->waitingCount(), 1u);
    parts_.reader->answerFrom(*parts_.board);
    queue_->runUntilIdle();
    EXPECT_EQ(previews(), std::vector<std::string>{"copied elsewhere"});
}

TEST_F(AppRuntimeBindingsTest, StartingTwiceBindsOnceAndStoppingEndsEverything) {
    bind();
    const std::size_t scheduled = queue_->scheduledCount();
    bindings_->start();
    EXPECT_EQ(queue_->scheduledCount(), scheduled);
    EXPECT_TRUE(bindings_->started());

    bindings_->stop();
    EXPECT_FALSE(bindings_->started());
    queue_->runUntilIdle();
    EXPECT_EQ(queue_->scheduledCount(), 0u);  // the monitor's poll and both timers are gone
    settings_->maxHistoryStorageMB().set(250);
    EXPECT_EQ(monitor_->maxPayloadBytes(), std::int64_t(100'000'000));  // no longer followed

    bindings_->start();  // from scratch
    settings_->maxHistoryStorageMB().set(300);
    EXPECT_EQ(monitor_->maxPayloadBytes(), std::int64_t(300'000'000));
}

TEST_F(AppRuntimeBindingsTest, TheMonitorTakesTheSettingsAtStartAndOnEachChange) {
    settings_->persistSensitiveContent().set(true);
    settings_->maxHistoryStorageMB().set(20);
    settings_->ignoredApplications().set({IgnoredApplication("org.example.Vault", "Vault")});
    bind();
    EXPECT_TRUE(monitor_->includeSensitiveContent());
    EXPECT_EQ(monitor_->maxPayloadBytes(), std::int64_t(20'000'000));
    EXPECT_EQ(monitor_->ignoredApplications().size(), 1u);

    settings_->persistSensitiveContent().set(false);
    EXPECT_FALSE(monitor_->includeSensitiveContent());
    settings_->ignoredApplications().set({});
    EXPECT_TRUE(monitor_->ignoredApplications().empty());
    settings_->maxHistoryStorageMB().set(250);
    EXPECT_EQ(monitor_->maxPayloadBytes(), std::int64_t(250'000'000));

    // The same value again is no change: what the monitor was given since stays.
    monitor_->setMaxPayloadBytes(1);
    settings_->maxHistoryStorageMB().set(250);
    EXPECT_EQ(monitor_->maxPayloadBytes(), std::int64_t(1));
}

TEST_F(AppRuntimeBindingsTest, TheItemLimitAndTheLoginSettingReachTheirObjects) {
    bind();
    appendAndWait({"first", "second", "third"});
    settings_->maxHistoryItems().set(2);
    queue_->runUntilIdle();
    EXPECT_EQ(previews(), (std::vector<std::string>{"third", "second"}));

    settings_->launchAtLogin().set(true);
    queue_->runUntilIdle();
    EXPECT_EQ(parts_.login->changeLog(), std::vector<bool>{true});
}

TEST_F(AppRuntimeBindingsTest, TheAgeLimitIsOnePairAndOffMeansNoLimit) {
    settings_->historyAgeLimitEnabled().set(true);
    settings_->maxHistoryAgeDays().set(30);
    bind(30);
    appendAndWait({"two days old"});
    *now_ = now_->addingSeconds(2 * secondsPerDay);

    settings_->historyAgeLimitEnabled().set(false);  // no limit
    settings_->maxHistoryAgeDays().set(1);           // while off: the pair changes, still no limit
    settleHistory();
    EXPECT_EQ(previews(), std::vector<std::string>{"two days old"});

    settings_->historyAgeLimitEnabled().set(true);  // one day, now applied
    queue_->runUntilIdle();
    ASSERT_TRUE(previews().empty());
}

TEST_F(AppRuntimeBindingsTest, TheCleanUpTimerPurgesOnlyWhileTheAgeLimitIsOn) {
    // The store has a one-day limit; the settings say the limit is off.
    settings_->historyAgeLimitEnabled().set(false);
    settings_->maxHistoryAgeDays().set(1);
    bind(1);
    appendAndWait({"old"});
    *now_ = now_->addingSeconds(2 * secondsPerDay);
    queue_->advance(60s);
    settleHistory();
    EXPECT_EQ(previews(), std::vector<std::string>{"old"});

    // On: the next fire purges, and only that one.
    bindings_->stop();
    settings_->historyAgeLimitEnabled().set(true);
    bindings_->start();
    queue_->advance(59s);
    settleHistory();
    EXPECT_EQ(previews(), std::vector<std::string>{"old"});
    queue_->advance(1s);
    queue_->runUntilIdle();
    ASSERT_TRUE(previews().empty());
}

TEST_F(AppRuntimeBindingsTest, ThePasteShortcutFollowsImmediatePasteAndThePermission) {
    shortcuts_->start();
    bind();
    EXPECT_TRUE(pasteRegistered());  // immediate paste off: registered without permission

    *parts_.pasteAccess = true;
    queue_->advance(1s);
    EXPECT_TRUE(permissions_->isGranted().value());
    EXPECT_TRUE(pasteRegistered());
    *parts_.pasteAccess = false;
    queue_->advance(1s);
    EXPECT_TRUE(pasteRegistered());

    settings_->immediatelyPasteFromGlobalMenu().set(true);  // without permission
    EXPECT_FALSE(pasteRegistered());

    // Granted in the system: noticed within a second.
    *parts_.pasteAccess = true;
    queue_->advance(0.5s);
    EXPECT_FALSE(pasteRegistered());
    queue_->advance(0.5s);
    EXPECT_TRUE(pasteRegistered());
}

TEST_F(AppRuntimeBindingsTest, BecomingActiveRefreshesThePermissionAndTheLoginItem) {
    bind();
    const int checks = *parts_.pasteAccessChecks;
    const int reads = parts_.login->readCount();
    *parts_.pasteAccess = true;
    activations_.notify();
    EXPECT_TRUE(permissions_->isGranted().value());
    EXPECT_TRUE(*parts_.pasteAccessChecks > checks);
    queue_->runUntilIdle();
    ASSERT_TRUE(parts_.login->readCount() > reads);
}

}  // namespace
}  // namespace corvale
