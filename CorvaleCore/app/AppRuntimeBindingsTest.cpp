#include "Corvale/shell/AppRuntimeBindings.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/runtime/ObserverList.h"
#include "tests/support/ApplicationParts.h"
#include "tests/support/QtTestRegistry.h"

#include <QTest>

#include <optional>

using namespace corvale;
using namespace corvale::testing;
using namespace std::chrono_literals;

namespace {

constexpr double secondsPerDay = 86'400;

ClipboardItem textItem(std::string_view text, Date date) {
    return ClipboardItem(Uuid::random(), ClipboardItem::Kind::text, date, std::string(text), {}, {}, {}, false);
}

}  // namespace

/// The bindings over the real core objects, on a main queue pumped by hand, with the clipboard, the
/// permission, the login registration and the shortcuts scripted.
class AppRuntimeBindingsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        queue_ = std::make_shared<ManualMainQueue>();
        parts_.emplace(queue_);
        now_ = std::make_shared<Date>(Date::now());
        settings_ = parts_->makeSettings();
        monitor_ = *parts_->makeMonitor(0.5s);
        permissions_ = parts_->makePermissions();
        login_ = parts_->makeLogin(false);
        shortcuts_ = ShortcutSettingsStore::make(
            settings_, parts_->makeHotKeys(), true, [] {}, [] {});
    }

    void cleanup() {
        bindings_.reset();
        store_.reset();
        shortcuts_.reset();
        login_.reset();
        monitor_.reset();
        settings_.reset();
        parts_.reset();
    }

    void aCopyReachesTheHistory() {
        bind();
        queue_->advance(0.5s);
        QCOMPARE(parts_->reader->waitingCount(), 1u);
        parts_->reader->answerFrom(*parts_->board);  // the first poll learns the clipboard's origin
        queue_->runUntilIdle();

        parts_->copy("copied elsewhere");
        queue_->runUntilIdle();
        if (parts_->reader->waitingCount() == 0) queue_->advance(0.5s);
        QCOMPARE(parts_->reader->waitingCount(), 1u);
        parts_->reader->answerFrom(*parts_->board);
        QVERIFY(queue_->runUntil([&] { return previews() == std::vector<std::string>{"copied elsewhere"}; }, 10s));
    }

    void startingTwiceBindsOnceAndStoppingEndsEverything() {
        bind();
        const std::size_t scheduled = queue_->scheduledCount();
        bindings_->start();
        QCOMPARE(queue_->scheduledCount(), scheduled);
        QVERIFY(bindings_->started());

        bindings_->stop();
        QVERIFY(!bindings_->started());
        queue_->runUntilIdle();
        QCOMPARE(queue_->scheduledCount(), 0u);  // the monitor's poll and both timers are gone
        settings_->maxHistoryStorageMB().set(250);
        QCOMPARE(monitor_->maxPayloadBytes(), std::int64_t(100'000'000));  // no longer followed

        bindings_->start();  // from scratch
        settings_->maxHistoryStorageMB().set(300);
        QCOMPARE(monitor_->maxPayloadBytes(), std::int64_t(300'000'000));
    }

    void theMonitorTakesTheSettingsAtStartAndOnEachChange() {
        settings_->persistSensitiveContent().set(true);
        settings_->maxHistoryStorageMB().set(20);
        settings_->ignoredApplications().set({IgnoredApplication("org.example.Vault", "Vault")});
        bind();
        QVERIFY(monitor_->includeSensitiveContent());
        QCOMPARE(monitor_->maxPayloadBytes(), std::int64_t(20'000'000));
        QCOMPARE(monitor_->ignoredApplications().size(), 1u);

        settings_->persistSensitiveContent().set(false);
        QVERIFY(!monitor_->includeSensitiveContent());
        settings_->ignoredApplications().set({});
        QVERIFY(monitor_->ignoredApplications().empty());
        settings_->maxHistoryStorageMB().set(250);
        QCOMPARE(monitor_->maxPayloadBytes(), std::int64_t(250'000'000));

        // The same value again is no change: what the monitor was given since stays.
        monitor_->setMaxPayloadBytes(1);
        settings_->maxHistoryStorageMB().set(250);
        QCOMPARE(monitor_->maxPayloadBytes(), std::int64_t(1));
    }

    void theItemLimitAndTheLoginSettingReachTheirObjects() {
        bind();
        appendAndWait({"first", "second", "third"});
        settings_->maxHistoryItems().set(2);
        QVERIFY(queue_->runUntil([&] { return previews() == std::vector<std::string>{"third", "second"}; }, 10s));

        settings_->launchAtLogin().set(true);
        QVERIFY(queue_->runUntil([&] { return parts_->login->changeLog() == std::vector<bool>{true}; }, 10s));
    }

    void theAgeLimitIsOnePairAndOffMeansNoLimit() {
        settings_->historyAgeLimitEnabled().set(true);
        settings_->maxHistoryAgeDays().set(30);
        bind(30);
        appendAndWait({"two days old"});
        *now_ = now_->addingSeconds(2 * secondsPerDay);

        settings_->historyAgeLimitEnabled().set(false);  // no limit
        settings_->maxHistoryAgeDays().set(1);           // while off: the pair changes, still no limit
        settleHistory();
        QCOMPARE(previews(), std::vector<std::string>{"two days old"});

        settings_->historyAgeLimitEnabled().set(true);  // one day, now applied
        QVERIFY(queue_->runUntil([&] { return previews().empty(); }, 10s));
    }

    void theCleanUpTimerPurgesOnlyWhileTheAgeLimitIsOn() {
        // The store has a one-day limit; the settings say the limit is off.
        settings_->historyAgeLimitEnabled().set(false);
        settings_->maxHistoryAgeDays().set(1);
        bind(1);
        appendAndWait({"old"});
        *now_ = now_->addingSeconds(2 * secondsPerDay);
        queue_->advance(60s);
        settleHistory();
        QCOMPARE(previews(), std::vector<std::string>{"old"});

        // On: the next fire purges, and only that one.
        bindings_->stop();
        settings_->historyAgeLimitEnabled().set(true);
        bindings_->start();
        queue_->advance(59s);
        settleHistory();
        QCOMPARE(previews(), std::vector<std::string>{"old"});
        queue_->advance(1s);
        QVERIFY(queue_->runUntil([&] { return previews().empty(); }, 10s));
    }

    void thePasteShortcutFollowsImmediatePasteAndThePermission() {
        shortcuts_->start();
        bind();
        QVERIFY(pasteRegistered());  // immediate paste off: registered without permission

        *parts_->pasteAccess = true;
        queue_->advance(1s);
        QVERIFY(permissions_->isGranted().value());
        QVERIFY(pasteRegistered());
        *parts_->pasteAccess = false;
        queue_->advance(1s);
        QVERIFY(pasteRegistered());

        settings_->immediatelyPasteFromGlobalMenu().set(true);  // without permission
        QVERIFY(!pasteRegistered());

        // Granted in the system: noticed within a second.
        *parts_->pasteAccess = true;
        queue_->advance(0.5s);
        QVERIFY(!pasteRegistered());
        queue_->advance(0.5s);
        QVERIFY(pasteRegistered());
    }

    void becomingActiveRefreshesThePermissionAndTheLoginItem() {
        bind();
        const int checks = *parts_->pasteAccessChecks;
        const int reads = parts_->login->readCount();
        *parts_->pasteAccess = true;
        activations_.notify();
        QVERIFY(permissions_->isGranted().value());
        QVERIFY(*parts_->pasteAccessChecks > checks);
        QVERIFY(queue_->runUntil([&] { return parts_->login->readCount() > reads; }, 10s));
    }

private:
    /// Makes the store (with the given age limit, timed by the test's clock) and binds.
    void bind(std::optional<std::int64_t> retentionDays = std::nullopt) {
        BackgroundHistoryStore::Configuration configuration;
        configuration.store.maxItems = settings_->maxHistoryItems().value();
        configuration.store.maxStorageBytes = SettingsStore::storageBytes(settings_->maxHistoryStorageMB().value());
        configuration.store.retentionDays = retentionDays;
        configuration.store.now = [now = now_] { return *now; };
        store_ = parts_->makeStore(std::move(configuration));
        bindings_ = AppRuntimeBindings::make(queue_, settings_, permissions_, {store_, store_, store_}, login_,
                                             shortcuts_, monitor_, [this](std::function<void()> becameActive) {
                                                 return activations_.add([becameActive] { becameActive(); });
                                             });
        bindings_->start();
        QVERIFY(queue_->runUntil([&] { return !store_->isLoading().value(); }, 10s));
    }

    void appendAndWait(const std::vector<std::string>& texts) {
        for (const auto& text : texts)
            QVERIFY(store_->append(textItem(text, *now_)));
        QVERIFY(queue_->runUntil([&] { return previews().size() == texts.size(); }, 10s));
    }

    /// Returns once the history's worker has done everything asked of it so far and published.
    void settleHistory() {
        bool done = false;
        store_->flush([&](bool) { done = true; });
        QVERIFY(queue_->runUntil([&] { return done; }, 10s));
    }

    std::vector<std::string> previews() const {
        std::vector<std::string> result;
        for (const auto& entry : store_->items().value())
            result.push_back(entry.preview);
        return result;
    }

    bool pasteRegistered() const { return shortcuts_->workingActions().contains(ShortcutAction::pastePrevious); }

    std::shared_ptr<ManualMainQueue> queue_;
    std::optional<ApplicationParts> parts_;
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

CORVALE_REGISTER_QTEST(AppRuntimeBindingsTest);

#include "AppRuntimeBindingsTest.moc"
