/*
 * Drives a SettingsView from two sides, by pressing tabs and page buttons as a user would and by
 * setting the shared stores, then checks which page shows, which tab is checked and which heights
 * are reported. The tests share nothing but parts_, which is built anew for each of them, so no
 * selection or setting carries over. A test that needs a certain starting tab, setting or desktop
 * sets it before makeView. Some effects are expected as soon as a value is set, others after the
 * event loop or the queue has run, and the place of processEvents and runUntilIdle pins down which
 * is which.
 */
#include "Corvale/windows/SettingsView.h"

#include "Corvale/windows/GeneralPreferencesPage.h"
#include "Corvale/windows/HistoryPreferencesPage.h"
#include "Corvale/windows/IgnoredApplicationsView.h"
#include "Corvale/windows/ImmediatePasteControl.h"
#include "Corvale/windows/PermissionPreferencesPage.h"
#include "Corvale/windows/PreferencesTabBar.h"
#include "Corvale/windows/ShortcutPreferencesPage.h"
#include "Corvale/windows/StoragePreferencesPage.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/qt/PreferencesParts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <optional>

using namespace corvale;
using namespace corvale::testing;
using Tab = PreferencesNavigation::Tab;

class SettingsViewTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after every test slot. A failed QVERIFY or QCOMPARE
    // returns from the slot early, and cleanup still takes the parts down.
    void init() { parts_.emplace(); }
    void cleanup() { parts_.reset(); }

    // Six buttons in order, each with its symbol, title, tool tip and accessible name; only the
    // selected tab's button is checked.
    void theTabBarShowsTheSixTabsInOrder() {
        SettingsView* view = parts_->makeView();
        // Children stand in the object tree in the order they were added, so the index stands for
        // that order and not for a position measured on the screen.
        const auto buttons = view->tabBar()->findChildren<QToolButton*>();
        // A wrong count ends the test here, before the loop indexes the buttons by position.
        QCOMPARE(buttons.size(), 6);
        const std::vector<std::pair<Tab, std::string>> expected = {
            {Tab::general, "general"}, {Tab::exclusions, "exclusions"}, {Tab::history, "history"},
            {Tab::storage, "storage"}, {Tab::shortcuts, "shortcuts"},   {Tab::permissions, "permissions"}};
        for (std::size_t index = 0; index < expected.size(); ++index) {
            QToolButton* button = buttons[static_cast<int>(index)];
            const auto& [tab, key] = expected[index];
            // Compares pointers: the lookup by tab must yield the very button found at this index,
            // not one with an equal text.
            QCOMPARE(view->tabBar()->button(tab), button);
            const QString title = QString::fromStdString(englishText("PreferencesNavigationIntl", key));
            QCOMPARE(button->text(), title);
            QCOMPARE(button->toolTip(), title);
            QCOMPARE(button->accessibleName(), title);
            QVERIFY(!button->icon().isNull());
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            QVERIFY(button->minimumWidth() >= 48);
            // Nothing has selected a tab yet, so the new navigation stands on general: index 0
            // must be checked and 1 to 5 must not.
            QCOMPARE(button->isChecked(), tab == Tab::general);
        }
        QCOMPARE(view->tabBar()->accessibleName().toStdString(), englishText("PreferencesTabBarIntl", "sections"));
    }

    // Pressing a tab selects it in the shared navigation and replaces the page.
    void pressingATabShowsItsPage() {
        SettingsView* view = parts_->makeView();
        QVERIFY(dynamic_cast<GeneralPreferencesPage*>(view->page()));
        // General comes last because it already shows at the start: pressed first, it would pass
        // even if the press changed nothing.
        const std::vector<std::pair<Tab, std::function<bool(QWidget*)>>> pages = {
            {Tab::history, [](QWidget* page) { return dynamic_cast<HistoryPreferencesPage*>(page) != nullptr; }},
            {Tab::storage, [](QWidget* page) { return dynamic_cast<StoragePreferencesPage*>(page) != nullptr; }},
            {Tab::shortcuts, [](QWidget* page) { return dynamic_cast<ShortcutPreferencesPage*>(page) != nullptr; }},
            {Tab::permissions, [](QWidget* page) { return dynamic_cast<PermissionPreferencesPage*>(page) != nullptr; }},
            {Tab::general, [](QWidget* page) { return dynamic_cast<GeneralPreferencesPage*>(page) != nullptr; }}};
        for (const auto& [tab, isPage] : pages) {
            QTest::mouseClick(view->tabBar()->button(tab), Qt::LeftButton);
            QCOMPARE(parts_->navigation->selectedTab().value(), tab);
            // The page is fetched from the view again after each press, as a pointer taken earlier
            // would refer to the page that was replaced.
            QVERIFY(isPage(view->page()));
            QVERIFY(view->tabBar()->button(tab)->isChecked());
        }
    }

    // Opening on the shortcuts tab while history shows: the shortcuts page shows and its button takes
    // the focus once the event loop turns.
    void aSelectionFromElsewhereMovesTheFocusToItsTab() {
        // Set before the view exists, so that the later change to shortcuts is a real one, made
        // while the view shows another tab.
        parts_->navigation->selectedTab().set(Tab::history);
        SettingsView* view = parts_->makeView();
        parts_->window->show();
        QApplication::setActiveWindow(parts_->window.get());
        // A widget has the focus only while its window is the active one, so without this wait the
        // last focus check could fail for reasons outside the view.
        QVERIFY(QTest::qWaitForWindowActive(parts_->window.get()));
        parts_->navigation->selectedTab().set(Tab::shortcuts);
        QVERIFY(dynamic_cast<ShortcutPreferencesPage*>(view->page()));
        // The page changes within set(), but the focus must not have moved yet. Checking both
        // sides of processEvents pins the move to the event loop.
        QVERIFY(!view->tabBar()->button(Tab::shortcuts)->hasFocus());
        QCoreApplication::processEvents();
        QVERIFY(view->tabBar()->button(Tab::shortcuts)->hasFocus());
        QVERIFY(view->tabBar()->button(Tab::shortcuts)->isChecked());
        QVERIFY(!view->tabBar()->button(Tab::history)->isChecked());
    }

    // Leaving the shortcuts page by a tab press must clear the recording action and stop the
    // monitoring too. Otherwise the recorder would go on taking key presses with no section in
    // sight to show it.
    void switchingTabsCancelsARecording() {
        parts_->navigation->selectedTab().set(Tab::shortcuts);
        SettingsView* view = parts_->makeView();
        auto* page = dynamic_cast<ShortcutPreferencesPage*>(view->page());
        QVERIFY(page);
        parts_->recorder->toggle(ShortcutAction::menu);
        // Proves that a recording was under way, so the nullopt below cannot come from one that
        // never began.
        QCOMPARE(parts_->shortcuts->recordingAction().value(), std::optional(ShortcutAction::menu));
        QTest::mouseClick(view->tabBar()->button(Tab::storage), Qt::LeftButton);
        QCOMPARE(parts_->shortcuts->recordingAction().value(), std::nullopt);
        QVERIFY(!parts_->recorder->isMonitoring());
    }

    // While a restart is under way nothing reacts: the whole column, tab bar included, is disabled.
    void nothingReactsWhileTheApplicationRestarts() {
        SettingsView* view = parts_->makeView();
        QVERIFY(view->content()->isEnabled());
        // The restart stays pending until finishRestart, which leaves room to examine the disabled
        // state in between.
        parts_->restart->restart();
        QVERIFY(parts_->restart->isRestarting());
        QVERIFY(!view->content()->isEnabled());
        // Disabling a widget disables its children as well, so this press is dropped and the
        // selection stays on general.
        QTest::mouseClick(view->tabBar()->button(Tab::storage), Qt::LeftButton);
        QCOMPARE(parts_->navigation->selectedTab().value(), Tab::general);
        // A restart that ends with an error must give the column back, or the user would be left
        // with a window that takes no input.
        parts_->finishRestart("The relauncher did not start.");
        QVERIFY(!parts_->restart->isRestarting());
        QVERIFY(view->content()->isEnabled());
    }

    // Every page reports its own height, a whole number of points; the short storage page reports
    // less than the general page.
    void eachPageReportsItsHeight() {
        SettingsView* view = parts_->makeView();
        parts_->window->show();
        QCoreApplication::processEvents();
        QVERIFY(!parts_->heights.empty());
        // Heights are appended as they are reported, so back() is the latest one. It must agree
        // with what the view itself says.
        const double general = parts_->heights.back();
        QCOMPARE(general, double(view->contentHeight()));
        QVERIFY(general > view->tabBarHeight());

        parts_->navigation->selectedTab().set(Tab::storage);
        // The event loop has to turn before back() is read, as the last entry may still belong to
        // the general page until then.
        QCoreApplication::processEvents();
        const double storage = parts_->heights.back();
        QCOMPARE(storage, double(view->contentHeight()));
        QVERIFY(storage < general);
        QVERIFY(storage > view->tabBarHeight());
        // ceil leaves a whole number alone and raises any other: 412.0 passes, while 412.5 would
        // be compared with 413 and fail.
        for (const double height : parts_->heights)
            QCOMPARE(height, std::ceil(height));

        // A change inside the page (the paste permission button appears) is measured again.
        parts_->navigation->selectedTab().set(Tab::general);
        QCoreApplication::processEvents();
        const double before = parts_->heights.back();
        // Flips the setting instead of setting it to true, so the test holds whatever the default
        // is. The tab stays the same, so a different height must come from measuring the page
        // again.
        parts_->settings->immediatelyPasteFromGlobalMenu().set(
            !parts_->settings->immediatelyPasteFromGlobalMenu().value());
        QCoreApplication::processEvents();
        QVERIFY(parts_->heights.back() != before);
    }

    // A page taller than the window scrolls inside it instead of being squeezed.
    void aTallPageScrollsInsideTheWindow() {
        SettingsView* view = parts_->makeView();
        parts_->window->resize(SettingsView::columnWidth, 200);
        parts_->window->show();
        QCoreApplication::processEvents();
        // Makes sure that 200 really is too low for the page; otherwise the scroll bar check would
        // have nothing to show.
        QVERIFY(view->contentHeight() > 200);
        QVERIFY(view->scrollArea()->verticalScrollBar()->maximum() > 0);
        QVERIFY(view->content()->height() >= view->contentHeight());
        // The column is held at exactly its minimum height, neither squeezed to the 200 of the
        // window nor stretched beyond what it needs.
        QCOMPARE(view->content()->height(), view->content()->minimumHeight());
    }

    // Both counters are read after makeView, so whatever building the view reads does not count.
    // The paste access must be checked within show() itself, while the login item is read by work
    // that waits in the queue until runUntilIdle.
    void appearingReadsThePermissionAndTheLoginItemAgain() {
        SettingsView* view = parts_->makeView();
        (void)view;
        const int checks = *parts_->parts->pasteAccessChecks;
        const int reads = parts_->parts->login->readCount();
        parts_->window->show();
        QVERIFY(*parts_->parts->pasteAccessChecks > checks);
        parts_->queue->runUntilIdle();
        QVERIFY(parts_->parts->login->readCount() > reads);
    }

    // The recording starts while the window is visible, since the change from shown to hidden is
    // what must cancel it. The event loop does not turn after hide(), so the cancelling has to
    // happen within that call.
    void disappearingCancelsARecording() {
        parts_->navigation->selectedTab().set(Tab::shortcuts);
        (void)parts_->makeView();
        parts_->window->show();
        parts_->recorder->toggle(ShortcutAction::pastePrevious);
        QVERIFY(parts_->shortcuts->recordingAction().value().has_value());
        parts_->window->hide();
        QCOMPARE(parts_->shortcuts->recordingAction().value(), std::nullopt);
    }

    // The exclusions page is the editor of ignored applications, bounded by the window's limit less
    // the tab bar.
    void theExclusionsPageIsBoundedByTheWindow() {
        SettingsView* view = parts_->makeView();
        parts_->navigation->selectedTab().set(Tab::exclusions);
        QCoreApplication::processEvents();
        auto* editor = dynamic_cast<IgnoredApplicationsView*>(view->page());
        QVERIFY(editor);
        QVERIFY(view->tabBarHeight() > 0);
        // 640 is the limit in force before any is published. With a tab bar of 60, the editor
        // would get 580 here and 440 once 500 is published.
        QCOMPARE(editor->maximumPageHeight(), 640 - view->tabBarHeight());
        parts_->layout->publishMaximumContentHeight(500);
        QCOMPARE(editor->maximumPageHeight(), 500 - view->tabBarHeight());
        parts_->layout->publishMaximumContentHeight(10);
        // A limit below the height of the tab bar must not turn negative: with a bar of 60, 10
        // less 60 is -50, and the editor gets 0.
        QCOMPARE(editor->maximumPageHeight(), 0);
        parts_->navigation->selectedTab().set(Tab::general);
        QVERIFY(dynamic_cast<GeneralPreferencesPage*>(view->page()));
    }

    // On a Wayland desktop that lists no windows and lets no application type, the pages the
    // desktop's limits concern say so.
    void thePagesSayWhatTheDesktopDoesNotAllow() {
        // The limits are in place before the view is built. The pages are then examined one by one
        // as their tabs are selected.
        parts_->desktop = {.tellsFrontApplication = false,
                           .keystrokes = DesktopAbilities::Keystrokes::waylandVirtualKeyboard};
        SettingsView* view = parts_->makeView();
        auto* general = dynamic_cast<GeneralPreferencesPage*>(view->page());
        QVERIFY(general);
        // The last entry of the help is the one compared, so the note on typing has to follow any
        // other help text.
        QCOMPARE(general->immediatePaste()->help()->content().back().text,
                 QString::fromStdString(englishText("ImmediatePasteControlIntl", "typingUnavailable")));
        parts_->navigation->selectedTab().set(Tab::permissions);
        auto* permissions = dynamic_cast<PermissionPreferencesPage*>(view->page());
        QVERIFY(permissions);
        QCOMPARE(permissions->status()->text(),
                 QString::fromStdString(englishText("PermissionPreferencesPageIntl", "typingUnavailable")));
        parts_->navigation->selectedTab().set(Tab::exclusions);
        auto* exclusions = dynamic_cast<IgnoredApplicationsView*>(view->page());
        QVERIFY(exclusions);
        QVERIFY(exclusions->frontUnknownNote() != nullptr);
    }

    // The General page's permission button and the Permissions page's set-up button select the
    // other tab.
    void pageButtonsSelectOtherTabs() {
        parts_->settings->immediatelyPasteFromGlobalMenu().set(true);
        SettingsView* view = parts_->makeView();
        auto* general = dynamic_cast<GeneralPreferencesPage*>(view->page());
        QVERIFY(general);
        QTest::mouseClick(general->pastePermissions(), Qt::LeftButton);
        QCOMPARE(parts_->navigation->selectedTab().value(), Tab::permissions);
        QCoreApplication::processEvents();  // the pressed page goes once its click is over

        // The way back is tried with immediate paste off, so that there is something left to set
        // up.
        parts_->settings->immediatelyPasteFromGlobalMenu().set(false);
        auto* permissions = dynamic_cast<PermissionPreferencesPage*>(view->page());
        QVERIFY(permissions);
        QTest::mouseClick(permissions->configurePaste(), Qt::LeftButton);
        QCOMPARE(parts_->navigation->selectedTab().value(), Tab::general);
    }

private:
    // An optional lets init build the parts in place and cleanup end them while the test object
    // lives on. Raw pointers taken from the parts, such as the view, hold for one test at most.
    std::optional<PreferencesParts> parts_;
};

CORVALE_REGISTER_QTEST(SettingsViewTest);

#include "SettingsViewTest.moc"
