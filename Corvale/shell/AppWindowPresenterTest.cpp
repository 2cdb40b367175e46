/*
 * Checks the presenter against real Qt widgets and core objects assembled from test parts. Two
 * hand-driven queues carry the deferred work: the windows' steps run on one and the core objects'
 * work on the other, so a test has to run the right queue before it looks at a result. Each test
 * starts from a new presenter without windows, opens what it needs, drains the queues and compares
 * widget state with the stores. A controllable clock lets history entries expire without waiting.
 */
#include "Corvale/shell/AppWindowPresenter.h"
#include "Corvale/windows/HistoryCleanupView.h"
#include "Corvale/windows/PreferencesTabBar.h"
#include "Corvale/windows/SettingsView.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ApplicationParts.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/TurnByTurnMainQueue.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <optional>

using namespace corvale;
using namespace corvale::testing;
using namespace std::chrono_literals;

class AppWindowPresenterTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, so the tests share no windows, stores or
    // queues.
    void init() {
        queue_ = std::make_shared<TurnByTurnMainQueue>();
        // The core's objects run on a queue of their own, which their worker threads may post to.
        coreQueue_ = std::make_shared<ManualMainQueue>();
        parts_.emplace(coreQueue_, coreQueue_->taskRunners());
        settings_ = parts_->makeSettings();
        permissions_ = parts_->makePermissions();
        shortcuts_ = ShortcutSettingsStore::make(
            settings_, parts_->makeHotKeys(), true, [] {}, [] {});
        BackgroundHistoryStore::Configuration history;
        // Entries expire after one day, which the expiry test passes by moving the clock two days
        // on.
        history.store.retentionDays = 1;
        history.store.maxStorageBytes = 1'000'000;
        // Captures a copy of the shared pointer and reads through it on each call, so a later
        // change to *now_ is seen by the store.
        history.store.now = [now = now_] { return *now; };
        history_ = parts_->makeStore(std::move(history));
        login_ = parts_->makeLogin(false);
        // A relauncher that never starts, so that no restart leaves the test.
        restart_ = AppRestartService::make(
            coreQueue_, {.launch = [](auto) {}, .cancelLaunch = [] {}, .armRelaunch = [] { return Result<void>(); }});
        // The store is passed twice, once as the published history and once as the commands on it.
        // The application catalogue gets no directories, so the tests do not depend on what is
        // installed.
        presenter_ =
            AppWindowPresenter::make(queue_, settings_, permissions_, shortcuts_, restart_, history_, history_, login_,
                                     FittedWindowLayout::make(640), PreferencesNavigation::make(),
                                     std::make_shared<DesktopEntryCatalog>(std::vector<std::filesystem::path>{}));
    }

    // The presenter goes first, since its windows hold the stores. The core queue is then drained
    // while the stores still exist, so that the initial load can finish before they are released.
    void cleanup() {
        presenter_.reset();
        coreQueue_->runUntilIdle();
        QVERIFY(!history_->isLoading().value());
        history_.reset();
        login_.reset();
        parts_.reset();
    }

    void eachWindowHasItsTitleAndSize() {
        QVERIFY(!presenter_->historyWindow() && !presenter_->preferencesWindow() && !presenter_->aboutWindow());
        presenter_->openHistory();
        presenter_->openPreferences();
        presenter_->showAbout();
        // The preferences window is shown only after deferred layout passes, so the visibility
        // checks below need these turns.
        runAllTurns();

        const QWidget& history = presenter_->historyWindow()->window();
        QCOMPARE(history.windowTitle().toStdString(), englishText("AppWindowPresenterIntl", "historyTitle"));
        QCOMPARE(history.size(), QSize(1060, 520));
        QCOMPARE(history.minimumSize(), QSize(900, 360));
        // QWIDGETSIZE_MAX is Qt's value for no upper limit, which shows that the window can be
        // enlarged.
        QCOMPARE(history.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(history.findChild<HistoryCleanupView*>() != nullptr);

        const QWidget& preferences = presenter_->preferencesWindow()->window();
        QCOMPARE(preferences.windowTitle().toStdString(), englishText("AppWindowPresenterIntl", "preferencesTitle"));
        // Only the width is fixed in advance; the height follows the content.
        QCOMPARE(preferences.width(), 560);
        QCOMPARE(preferences.minimumSize(), preferences.maximumSize());  // not resizable by the user

        const QWidget& about = presenter_->aboutWindow()->window();
        QCOMPARE(about.windowTitle().toStdString(), englishText("AppWindowPresenterIntl", "aboutTitle"));
        QCOMPARE(about.size(), QSize(360, 240));
        QCOMPARE(about.minimumSize(), about.maximumSize());

        for (const QWidget* window : {&history, &preferences, &about})
            QVERIFY(window->isVisible());
    }

    void thePreferencesWindowFitsItsContentWithinTheSharedLimit() {
        presenter_->openPreferences();
        const auto& controller = presenter_->preferencesWindow();
        QVERIFY(controller->isPreparingFirstPresentation());
        // Far taller than the limit, so the result shows the cap and not the requested height. The
        // resize itself waits for a later turn.
        controller->fitContentHeight(5000);
        runAllTurns();
        const int screenHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
        // The whole frame, decoration included, may take 90 percent of the available height: with
        // 800 available it would be 720.
        QCOMPARE(controller->window().frameGeometry().height(), qRound(0.9 * screenHeight));
        // The second argument is the height of the decoration alone, frame minus window, which the
        // content limit has to leave room for.
        QCOMPARE(presenter_->preferencesLayout()->maximumContentHeight().value(),
                 FittedWindowLayout::contentLimit(
                     screenHeight, controller->window().frameGeometry().height() - controller->window().height()));
    }

    void openingTwiceMakesOneWindowAndBringsItBackCentred() {
        presenter_->openPreferences();
        runAllTurns();
        // A copy of the pointer, so that the comparison below would notice a replaced window.
        const auto first = presenter_->preferencesWindow();
        // Moved away from the centre first; otherwise the last check would pass even if reopening
        // did not centre the window.
        first->window().move(0, 0);
        first->window().close();

        presenter_->openPreferences();
        runAllTurns();
        QCOMPARE(presenter_->preferencesWindow(), first);
        QVERIFY(first->isOpen());
        QCOMPARE(first->window().frameGeometry().center(),
                 QGuiApplication::primaryScreen()->availableGeometry().center());
    }

    void thePreferencesWindowIsRecordedOpenUntilItCloses() {
        // Both counts are taken beforehand, because setting up the objects may already have read
        // these states.
        const int checks = *parts_->pasteAccessChecks;
        const int reads = parts_->login->readCount();
        presenter_->openPreferences();
        QVERIFY(settings_->preferencesWindowOpen().value());
        QVERIFY(*parts_->pasteAccessChecks > checks);  // the permission is read again
        // The login item's read is counted only after the core queue has run, unlike the
        // permission check, which has happened by the time openPreferences returns.
        coreQueue_->runUntilIdle();
        QVERIFY(parts_->login->readCount() > reads);
        runAllTurns();

        shortcuts_->beginRecording(ShortcutAction::menu);
        QVERIFY(shortcuts_->recordingAction().value().has_value());
        presenter_->preferencesWindow()->window().close();
        QVERIFY(!settings_->preferencesWindowOpen().value());
        QVERIFY(!shortcuts_->recordingAction().value().has_value());  // closing cancels the recording

        // The window exists by now, so this covers the path that skips creation.
        presenter_->openPreferences();
        QVERIFY(settings_->preferencesWindowOpen().value());
    }

    // The window first shows at the height its settings page measured, and a request for another
    // tab switches the page of the open window; reopening shows the tab it was closed on.
    void thePreferencesWindowShowsTheRequestedTabAtItsContentsHeight() {
        presenter_->openPreferences();
        runAllTurns();
        const auto& controller = presenter_->preferencesWindow();
        QVERIFY(controller->hasPresented());
        // Stays valid through the close and reopen below, because the window keeps its content.
        auto* view = controller->window().findChild<SettingsView*>();
        QVERIFY(view);
        QVERIFY(controller->requestedContentHeight().has_value());
        QCOMPARE(*controller->requestedContentHeight(), double(view->contentHeight()));
        QCOMPARE(controller->window().height(), view->contentHeight());

        presenter_->openPreferences(PreferencesNavigation::Tab::storage);
        // Qt's own events, such as layout requests, are not on queue_. They are handled first, so
        // that a height reported during layout is applied by the turns that follow.
        QCoreApplication::processEvents();
        runAllTurns();
        QCOMPARE(presenter_->preferencesNavigation()->selectedTab().value(), PreferencesNavigation::Tab::storage);
        QCOMPARE(controller->window().height(), view->contentHeight());
        QVERIFY(view->tabBar()->button(PreferencesNavigation::Tab::storage)->isChecked());

        controller->window().close();
        // No tab is given, so the selection made before the close must still be there.
        presenter_->openPreferences();
        runAllTurns();
        QCOMPARE(presenter_->preferencesNavigation()->selectedTab().value(), PreferencesNavigation::Tab::storage);
        QVERIFY(view->tabBar()->button(PreferencesNavigation::Tab::storage)->isChecked());
    }

    // The recorder takes the preferences window's own key presses.
    void theRecorderHearsThePreferencesWindowsKeys() {
        presenter_->openPreferences(PreferencesNavigation::Tab::shortcuts);
        runAllTurns();
        presenter_->recorder()->toggle(ShortcutAction::menu);
        QVERIFY(presenter_->recorder()->isMonitoring());
        // Sent to the window itself, which is the widget the key monitor is attached to.
        QTest::keyClick(&presenter_->preferencesWindow()->window(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        // Recording ends with the key press, before the core queue has run; the new shortcut is
        // read from the settings only after that.
        QVERIFY(!shortcuts_->recordingAction().value().has_value());
        coreQueue_->runUntilIdle();                             // the desktop's answer
        QCOMPARE(settings_->menuHotKey().value().keyCode, 40);  // the K key
        QCOMPARE(settings_->menuHotKey().value().displayString, std::string("⌃⌥K"));
    }

    void theHistoryWindowNeverListsExpiredEntries() {
        // Lets the stored history finish loading before an entry is added.
        coreQueue_->runUntilIdle();
        QVERIFY(!history_->isLoading().value());
        QVERIFY(history_->append(
            ClipboardItem(Uuid::random(), ClipboardItem::Kind::text, *now_, std::string("old"), {}, {}, {}, false)));
        coreQueue_->runUntilIdle();
        // Confirms that the entry was there, so that the empty list at the end can only come from
        // its removal.
        QVERIFY(history_->items().value().size() == 1);
        *now_ = now_->addingSeconds(2 * 86'400);
        // The clock is now 172,800 seconds past the entry's date, twice the one-day limit. Opening
        // the window starts the purge, and its result is visible once the core queue has run.
        presenter_->openHistory();
        coreQueue_->runUntilIdle();
        QVERIFY(history_->items().value().empty());
    }

private:
    // Repeats until a turn runs no task, because a deferred step may post another for the next
    // turn. A task that keeps posting itself would make this loop endless.
    void runAllTurns() {
        while (queue_->runTurn() > 0) {
        }
    }

    std::shared_ptr<TurnByTurnMainQueue> queue_;
    std::shared_ptr<ManualMainQueue> coreQueue_;
    std::optional<ApplicationParts> parts_;
    // Created once with the test object and not reset by init, so a change made by one test
    // carries over to those after it.
    std::shared_ptr<Date> now_ = std::make_shared<Date>(Date::now());
    std::shared_ptr<SettingsStore> settings_;
    std::shared_ptr<PastePermissionStore> permissions_;
    std::shared_ptr<ShortcutSettingsStore> shortcuts_;
    std::shared_ptr<BackgroundHistoryStore> history_;
    std::shared_ptr<LoginItemState> login_;
    std::shared_ptr<AppRestartService> restart_;
    std::shared_ptr<AppWindowPresenter> presenter_;
};

CORVALE_REGISTER_QTEST(AppWindowPresenterTest);

#include "AppWindowPresenterTest.moc"
