/*
 * Checks how the coordinator makes, starts, suspends and stops its objects, mostly by comparing a
 * log of strings with the expected sequence. Factories write "make" entries and the recording
 * components write one entry for each request, all into the same vector, so a single comparison
 * proves the order across objects. Tests build a coordinator with make(), pump the queue so that
 * deferred answers arrive, and then check the log or the doubles. The doubles outlive a
 * coordinator within a test, which lets a second coordinator find what the first one saved.
 */
#include "Corvale/shell/AppCoordinator.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/shortcuts/ShortcutDefaults.h"
#include "CorvaleCore/storage/ExclusiveFileLock.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"
#include "tests/support/ApplicationCoordinatorFactories.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"

#include <QTest>
#include <QWidget>

#include <optional>

using namespace corvale;
using namespace corvale::testing;
using namespace std::chrono_literals;

namespace {

using Log = std::shared_ptr<std::vector<std::string>>;

/// Stands for the parts outside the shell, recording what the coordinator asks of them.
class RecordingComponent final : public UpdateChecking, public StatusItemControlling, public RestoreControlling {
public:
    RecordingComponent(std::string name, Log log) : name_(std::move(name)), log_(std::move(log)) {}

    void start() override { record("start"); }
    // Keeps the handler it is given, so that a test can call back into the coordinator as the tray
    // menu would. Both overloads log the same word, so the log does not tell which one ran.
    void start(std::weak_ptr<MenuActionHandling> actions) override {
        this->actions = std::move(actions);
        record("start");
    }
    void stop() override { record("stop"); }
    void showQuickMenu() override { record("showQuickMenu"); }
    void cancelPending() override { record("cancelPending"); }
    // Spells the flags out in the entry: with paste true and no swap, the component named
    // restoreController logs "restore paste restoreController". The entry and the target leave no
    // trace.
    void restore(const HistoryEntry&, std::shared_ptr<RunningApplication>, bool paste,
                 std::optional<Uuid> swapWithLatest) override {
        record(std::string("restore") + (paste ? " paste" : "") + (swapWithLatest ? " swap" : ""));
    }
    void pastePreviousItem() override { record("pastePreviousItem"); }
    // Answers before returning, so the caller is not left waiting for a reply.
    void restoreOnRequest(const HistoryEntry&, bool, Reply reply) override {
        record("restoreOnRequest");
        reply({});
    }
    const Observable<bool>& isUpdateAvailable() const override { return updateAvailable; }
    bool checksForUpdates() const override { return true; }

    // Weak because the coordinator holds this component: a strong pointer would form a cycle, and
    // resetting coordinator_ would no longer destroy the coordinator.
    std::weak_ptr<MenuActionHandling> actions;
    Observable<bool> updateAvailable{false};

private:
    // Puts the action before the component's name, matching the "make updates" form that the
    // factories write.
    void record(const std::string& what) { log_->push_back(what + " " + name_); }

    std::string name_;
    // Shares the test's vector, so clearing the log between two steps empties it for the
    // components as well and they go on writing to the same one.
    Log log_;
};

}  // namespace

/// The coordinator over the real core objects with doubles underneath, on a main queue pumped by
/// hand; the tray icon, the restore controller and the update check are recording stand-ins.
class AppCoordinatorTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no log entry or double
    // carries over. The queue comes first because the parts are built on it.
    void init() {
        queue_ = std::make_shared<ManualMainQueue>();
        parts_.emplace(queue_, queue_->taskRunners());
        log_ = std::make_shared<std::vector<std::string>>();
        terminationRequests_ = 0;
    }

    // Qt Test runs this after a failed test too. The coordinator goes before the parts, since its
    // objects stand on those doubles and release() may still pump the queue.
    void cleanup() {
        release();
        parts_.reset();
    }

    void theObjectsAreMadeAndStartedInOrder() {
        make();
        QCOMPARE(*log_, (std::vector<std::string>{"make settings", "make clipboardMonitor", "make permissions",
                                                  "make hotKeys", "make relaunchHelper"}));
        // Asks hasStore() because store() would make the history and defeat the check.
        QVERIFY(!coordinator_->hasStore());
        log_->clear();

        coordinator_->start();
        // The history and the login item appear between the update check and the tray icon because
        // starting the health monitor makes them. Steps such as the shortcuts and the runtime
        // bindings write no entry and are checked one by one below.
        QCOMPARE(*log_, (std::vector<std::string>{"make updates", "start updates", "make store", "make login",
                                                  "make statusItem", "start statusItem", "make restoreController",
                                                  "start restoreController"}));
        QVERIFY(coordinator_->isStarted());
        QVERIFY(coordinator_->runtime()->started());
        QVERIFY(coordinator_->health()->isObserving());
        QVERIFY(coordinator_->shortcuts()->started());
        queue_->runUntilIdle();                                 // the desktop's answers
        QCOMPARE(parts_->globalShortcuts->grabs().size(), 2u);  // both shortcuts
        QVERIFY(!coordinator_->hasWindows());                   // the preferences were not open at the last quit
    }

    void theHistoryIsMadeFromTheSettings() {
        std::optional<BackgroundHistoryStore::Configuration> made;
        make([&](AppCoordinator::Factories& factories) {
            // The init-capture copies the original factory before the assignment replaces it, so
            // the wrapper calls the original and not itself. Capturing the factories by reference
            // would dangle, as they are local to make().
            factories.store = [&, store = factories.store](BackgroundHistoryStore::Configuration configuration) {
                made = configuration;
                return store(std::move(configuration));
            };
        });
        // The limits must be set before the first call of store(), which reads them once into the
        // configuration.
        auto settings = coordinator_->settings();
        settings->maxHistoryItems().set(42);
        settings->maxHistoryStorageMB().set(7);
        settings->persistSensitiveContent().set(true);
        settings->cacheSourceFiles().set(true);
        settings->historyAgeLimitEnabled().set(true);
        settings->maxHistoryAgeDays().set(9);
        (void)coordinator_->store();
        QVERIFY(made.has_value());
        QCOMPARE(made->store.maxItems, std::int64_t(42));
        // Megabytes are decimal here: 7 becomes 7,000,000 bytes, not 7 times 1,048,576.
        QCOMPARE(made->store.maxStorageBytes, std::int64_t(7'000'000));
        QVERIFY(made->store.persistSensitiveContent);
        QVERIFY(made->store.cacheSourceFiles);
        QCOMPARE(made->store.retentionDays, std::optional<std::int64_t>(9));
        QVERIFY(!made->store.directory.has_value());  // the default folder
        QCOMPARE(made->initialClipboard, std::optional<std::string>(std::string(parts_->board->name())));
        QCOMPARE(made->drainTimeout, 5.0);
    }

    void startingTwiceRegistersShortcutsAndTimersOnceAndStopEndsThem() {
        make();
        coordinator_->start();
        // The history and the login item answer from their workers; let both land before counting.
        waitForHistory();
        queue_->runUntilIdle();
        QVERIFY(coordinator_->login()->hasResolvedStatus().value());
        queue_->runUntilIdle();
        // The first start has already grabbed keys and scheduled timers, so these counts are the
        // baseline. A second registration would raise one of them.
        const auto grabs = parts_->globalShortcuts->grabCalls.size();
        const auto scheduled = queue_->scheduledCount();
        log_->clear();
        coordinator_->start();
        QCOMPARE(parts_->globalShortcuts->grabCalls.size(), grabs);
        QCOMPARE(queue_->scheduledCount(), scheduled);
        QVERIFY(log_->empty());

        coordinator_->stop();
        // The components stop in the reverse of their starting order, which was updates,
        // statusItem, restoreController.
        QCOMPARE(*log_, (std::vector<std::string>{"stop restoreController", "stop statusItem", "stop updates"}));
        QVERIFY(!coordinator_->isStarted());
        QVERIFY(!coordinator_->runtime()->started());
        QVERIFY(!coordinator_->health()->isObserving());
        queue_->runUntilIdle();  // the desktop's answers
        QVERIFY(parts_->globalShortcuts->grabs().empty());
        log_->clear();
        coordinator_->stop();
        QVERIFY(log_->empty());
    }

    void theShortcutsReachTheQuickMenuAndTheRestoreController() {
        make();
        coordinator_->start();
        queue_->runUntilIdle();  // the desktop's answers
        log_->clear();
        const HotKey menu = coordinator_->settings()->menuHotKey().value();
        // The double takes modifiers in the converted form, not as the settings hold them, so both
        // presses go through carbonModifiers first.
        QVERIFY(parts_->globalShortcuts->press({menu.keyCode, HotKeyManager::carbonModifiers(menu.modifiers)}));
        const HotKey paste = coordinator_->settings()->pasteHotKey().value();
        QVERIFY(parts_->globalShortcuts->press({paste.keyCode, HotKeyManager::carbonModifiers(paste.modifiers)}));
        QCOMPARE(*log_, (std::vector<std::string>{"showQuickMenu statusItem", "pastePreviousItem restoreController"}));

        // The status menu's actions come back to the coordinator.
        log_->clear();
        const auto statusItem = std::dynamic_pointer_cast<RecordingComponent>(coordinator_->statusItem());
        auto actions = statusItem->actions.lock();
        QVERIFY(actions);
        // An empty entry and a null target are enough, since the recording component looks only at
        // the paste flag and the swap.
        actions->restore(HistoryEntry{}, nullptr, true);
        QCOMPARE(*log_, (std::vector<std::string>{"restore paste restoreController"}));
    }

    void thePreferencesWindowOpenAtStopReopensAtTheNextStart_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("reopens");
        QTest::newRow("open") << "open" << true;
        QTest::newRow("minimised") << "minimised" << true;
        QTest::newRow("closed") << "closed" << false;
    }

    void thePreferencesWindowOpenAtStopReopensAtTheNextStart() {
        QFETCH(QString, state);
        QFETCH(bool, reopens);
        make();
        coordinator_->start();
        coordinator_->openPreferences();
        queue_->runUntilIdle();
        QWidget& window = coordinator_->windows()->preferencesWindow()->window();
        QVERIFY(window.isVisible());
        // The window must change before stop(), which records whether it counts as open. A
        // minimised window does, a closed one does not.
        if (state == "minimised") window.showMinimized();
        if (state == "closed") window.close();
        coordinator_->stop();
        QCOMPARE(coordinator_->settings()->preferencesWindowOpen().value(), reopens);
        release();  // the preferences are saved as it goes

        // The parts are the same as before, so this coordinator reads the preferences the first
        // one saved. That is why the first must be released beforehand.
        make();
        coordinator_->start();
        // hasWindows() is asked before windows(), which would make the presenter and hide whether
        // start() had done so.
        QCOMPARE(coordinator_->hasWindows(), reopens);
        if (reopens) QVERIFY(coordinator_->windows()->preferencesWindow() != nullptr);
    }

    // The menu's request opens the shortcuts tab when a shortcut does not work, else the last tab.
    void preferencesOpenOnTheShortcutsTabWhenAShortcutDoesNotWork() {
        const HotKey menu = ShortcutDefaults::menuHotKey();
        // The key has to be taken before start(), so that the coordinator's own grab of it is
        // refused.
        parts_->globalShortcuts->heldElsewhere.push_back(
            {menu.keyCode, HotKeyManager::carbonModifiers(menu.modifiers)});
        make();
        coordinator_->start();
        queue_->runUntilIdle();  // the desktop's answers
        QVERIFY(coordinator_->shortcuts()->hasUnavailableShortcut().value());
        const auto& navigation = coordinator_->windows()->preferencesNavigation();
        QCOMPARE(navigation->selectedTab().value(), PreferencesNavigation::Tab::general);
        coordinator_->openPreferences();
        QCOMPARE(navigation->selectedTab().value(), PreferencesNavigation::Tab::shortcuts);

        parts_->globalShortcuts->heldElsewhere.clear();
        // Setting the same keys again makes a fresh attempt, which succeeds now that nobody else
        // holds them.
        coordinator_->shortcuts()->change(ShortcutAction::menu, menu);
        queue_->runUntilIdle();
        QVERIFY(!coordinator_->shortcuts()->error(ShortcutAction::menu).has_value());
        QVERIFY(!coordinator_->shortcuts()->hasUnavailableShortcut().value());
        // The storage tab is neither the initial tab nor the shortcuts tab, so finding it still
        // selected proves that opening the window moved nothing.
        navigation->selectedTab().set(PreferencesNavigation::Tab::storage);
        coordinator_->openPreferences();
        QCOMPARE(navigation->selectedTab().value(), PreferencesNavigation::Tab::storage);
    }

    void suspendingStopsCaptureAndShortcutsButLeavesTheCoordinatorStarted() {
        make();
        coordinator_->start();
        waitForHistory();
        log_->clear();
        coordinator_->suspendForTermination();
        // A full stop would log "stop" entries for the three components. Suspending only cancels
        // what is pending, which is what allows a later resume.
        QCOMPARE(*log_, (std::vector<std::string>{"cancelPending restoreController"}));
        QVERIFY(coordinator_->isStarted());
        queue_->runUntilIdle();  // the desktop's answers
        QVERIFY(parts_->globalShortcuts->grabs().empty());
        parts_->copy("while suspended");
        // Five seconds cover ten poll intervals of half a second, so a monitor still running would
        // have had ample time to ask for the copied text.
        queue_->advance(5s);
        QCOMPARE(parts_->reader->waitingCount(), 0u);  // the monitor no longer polls
    }

    void terminationWithTheHistorySavedGoesAhead() {
        make();
        coordinator_->start();
        waitForHistory();
        // Answers are collected in a vector rather than a flag, so that a completion called twice
        // fails the comparison.
        std::vector<bool> answers;
        int questions = 0;
        coordinator_->prepareTermination([&](bool approved) { answers.push_back(approved); },
                                         [&] {
                                             ++questions;
                                             // Cancelling is the answer that would refuse the
                                             // quit, so a question asked by mistake would also
                                             // change the result.
                                             return AppCoordinator::UnsavedHistoryChoice::cancel;
                                         });
        queue_->runUntilIdle();
        QVERIFY(!answers.empty());
        QCOMPARE(answers, std::vector<bool>{true});
        QCOMPARE(questions, 0);
        QCOMPARE(coordinator_->restart()->phase().value(), AppRestartService::Phase::quitting);
        QVERIFY(parts_->globalShortcuts->grabs().empty());
    }

    void terminationWithUnsavedHistoryAsks_data() {
        QTest::addColumn<bool>("quitAnyway");
        QTest::newRow("cancel") << false;
        QTest::newRow("quit anyway") << true;
    }

    void terminationWithUnsavedHistoryAsks() {
        QFETCH(bool, quitAnyway);
        // The lock is taken before the coordinator exists, so its history finds the folder already
        // owned. The variable must live to the end of the test, or the flush could succeed.
        const auto heldElsewhere = holdTheHistory();
        make();
        coordinator_->start();
        waitForHistory();
        // Also catches a lock that could not be taken, for which holdTheHistory() returns null.
        QVERIFY(coordinator_->store()->isLoadBlocked().value());

        std::vector<bool> answers;
        int questions = 0;
        coordinator_->prepareTermination([&](bool approved) { answers.push_back(approved); },
                                         [&] {
                                             ++questions;
                                             return quitAnyway ? AppCoordinator::UnsavedHistoryChoice::quitAnyway
                                                               : AppCoordinator::UnsavedHistoryChoice::cancel;
                                         });
        queue_->runUntilIdle();
        QVERIFY(!answers.empty());
        QCOMPARE(questions, 1);
        QCOMPARE(answers, std::vector<bool>{quitAnyway});
        // An approved quit stays suspended: no shortcut is grabbed again and no preferences window
        // is opened.
        if (quitAnyway) {
            QVERIFY(parts_->globalShortcuts->grabs().empty());
            QVERIFY(!coordinator_->hasWindows());
            return;
        }
        // Cancelled: the restart service resumes capture and shortcuts, and the preferences open.
        QCOMPARE(coordinator_->restart()->phase().value(), AppRestartService::Phase::running);
        QCOMPARE(parts_->globalShortcuts->grabs().size(), 2u);
        QVERIFY(coordinator_->isStarted());
        // One poll interval is enough for a resumed monitor to ask the reader once.
        queue_->advance(0.5s);
        QCOMPARE(parts_->reader->waitingCount(), 1u);  // polling again
        QVERIFY(coordinator_->hasWindows());
        QVERIFY(coordinator_->windows()->preferencesWindow() != nullptr);
    }

    void aRestartWithUnsavedHistoryFailsAndResumes() {
        const auto heldElsewhere = holdTheHistory();
        make();
        coordinator_->start();
        waitForHistory();
        const auto& restart = coordinator_->restart();
        restart->restart();
        // Checked before the queue is pumped, because suspending happens within the call while the
        // flush and its failure arrive later.
        QVERIFY(!coordinator_->shortcuts()->started());  // prepared: suspended
        queue_->runUntilIdle();
        QVERIFY(restart->errorMessage().value().has_value());
        // Searches for the text instead of comparing the whole message, which may carry more
        // around it.
        QVERIFY(restart->errorMessage().value()->find(englishText("AppCoordinatorIntl", "unsavedHistory")) !=
                std::string::npos);
        QCOMPARE(restart->phase().value(), AppRestartService::Phase::running);
        queue_->runUntilIdle();                             // the desktop's answers
        QCOMPARE(parts_->globalShortcuts->removeCount, 1);  // every grab went while suspended
        QCOMPARE(parts_->globalShortcuts->grabs().size(), 2u);
        // Asking the application to quit is a restart's last step, so a count of zero shows that
        // the failed flush ended it earlier.
        QCOMPARE(terminationRequests_, 0);
    }

    void theMonitorMustBeAvailable() {
        auto factories = testFactories();
        factories.clipboardMonitor = [](Duration) -> Result<std::shared_ptr<ClipboardMonitor>> {
            return fail(corvaleError("Corvale.Capture", "no display"));
        };
        // Calls the coordinator's own make(), since the helper below requires success.
        // coordinator_ stays null, which release() accepts.
        auto made = AppCoordinator::make(queue_, std::move(factories));
        QVERIFY(!made.has_value());
        QCOMPARE(made.error().message, std::string("no display"));
    }

private:
    AppCoordinator::Factories testFactories() {
        // A local copy lets the factories capture the shared log itself instead of this test
        // object.
        Log log = log_;
        auto factories =
            coordinatorFactories(*parts_, [log](const std::string& name) { log->push_back("make " + name); });
        factories.requestTermination = [this] { ++terminationRequests_; };
        factories.components.updates = [log](std::shared_ptr<SettingsStore>) {
            log->push_back("make updates");
            return std::make_shared<RecordingComponent>("updates", log);
        };
        factories.components.statusItem = [log](StatusItemParts parts) {
            log->push_back("make statusItem");
            // The tray icon is handed these objects ready made, so they must exist before it; this
            // is one reason for the starting order.
            Q_ASSERT(parts.store && parts.health && parts.updates);
            return std::make_shared<RecordingComponent>("statusItem", log);
        };
        factories.components.restoreController = [log](RestoreControllerParts parts) {
            log->push_back("make restoreController");
            Q_ASSERT(parts.store && parts.canRestore);
            return std::make_shared<RecordingComponent>("restoreController", log);
        };
        return factories;
    }

    void make(const std::function<void(AppCoordinator::Factories&)>& adjust = nullptr) {
        auto factories = testFactories();
        if (adjust) adjust(factories);
        auto made = AppCoordinator::make(queue_, std::move(factories));
        QVERIFY(made.has_value());
        coordinator_ = *made;
    }

    /// Lets the coordinator go once its history has loaded, so that nothing of it outlives it.
    void release() {
        // Without the hasStore() check, store() would make a history only to wait for it.
        if (coordinator_ && coordinator_->hasStore()) waitForHistory();
        coordinator_.reset();
    }

    // Needs a history that already exists, through start() or store(): the queue is pumped first,
    // so one made by the check itself would not have had its turn to load.
    void waitForHistory() {
        queue_->runUntilIdle();
        QVERIFY(!coordinator_->store()->isLoading().value());
    }

    /// Another owner holds the history, so that nothing can be saved.
    std::unique_ptr<ExclusiveFileLock> holdTheHistory() {
        // Takes the same owner lock, in the parts' history folder, that the history needs for
        // itself. The caller keeps the returned lock for as long as saving has to fail.
        auto lock = ExclusiveFileLock::acquire(HistoryStoragePaths{parts_->historyFolder()}.ownerLock());
        return lock ? std::move(*lock) : nullptr;
    }

    // Members are destroyed in reverse order, so the coordinator goes before the parts and the
    // parts before the queue. Keep this order when adding a member.
    std::shared_ptr<ManualMainQueue> queue_;
    std::optional<ApplicationParts> parts_;
    Log log_;
    int terminationRequests_ = 0;
    std::shared_ptr<AppCoordinator> coordinator_;
};

// The moc include below belongs to this file because the Q_OBJECT class is defined in a source
// file and not in a header; without it the meta-object code would be missing at link time.
CORVALE_REGISTER_QTEST(AppCoordinatorTest);

#include "AppCoordinatorTest.moc"
