/*
 * Checks the page through its accessors, against a settings store and a login state whose platform
 * side is scripted. Each test builds its own page on parts made just before it, so a setting
 * changed by one test does not reach the next. Settings are changed both through the widgets and
 * directly in the store, to cover both directions. Login work finishes only when a test runs the
 * queue, which lets the tests look at the page before, during and after a change.
 */
#include "Corvale/windows/GeneralPreferencesPage.h"

#include "Corvale/windows/ImmediatePasteControl.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/qt/PreferencesParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <optional>

using namespace corvale;
using namespace corvale::testing;
using namespace std::chrono_literals;
using Status = LoginItemState::Status;
using DotColor = GeneralPreferencesPage::DotColor;

// `QTest::addColumn` and `QFETCH` carry values through Qt's meta-type system, which has to know
// the types used as columns below. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(DotColor)
Q_DECLARE_METATYPE(std::optional<Status>)

namespace {

// Looks expected texts up by key, so rewording the English text needs no change in the tests.
QString general(std::string_view key) { return QString::fromStdString(englishText("GeneralPreferencesPageIntl", key)); }

}  // namespace

class GeneralPreferencesPageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs `init` and `cleanup` around each test function and also around each row of a
    // data-driven one, so every row starts with fresh parts.
    void init() { parts_.emplace(); }
    // Pages are local to the test functions, so they are gone before the parts they use are
    // destroyed.
    void cleanup() { parts_.reset(); }

    // Every switch shows its setting and writes it when toggled.
    void switchesWriteTheirSettings() {
        GeneralPreferencesPage page(parts_->settings, parts_->login, [] {});
        SettingsStore& store = *parts_->settings;
        const std::vector<std::pair<QCheckBox*, Setting<bool>*>> switches = {
            {page.standardMenus(), &store.useStandardHistoryMenus()},
            {page.contentTypes(), &store.showContentTypes()},
            {page.immediatePaste()->toggle(), &store.immediatelyPasteFromGlobalMenu()},
            {page.automaticUpdates(), &store.automaticallyCheckForUpdates()},
            {page.launchAtLogin(), &store.launchAtLogin()},
        };
        for (const auto& [box, setting] : switches) {
            const bool before = setting->value();
            // Nothing has been clicked yet: the box must show the setting as it was when the page
            // was built.
            QCOMPARE(box->isChecked(), before);
            box->click();
            QCOMPARE(setting->value(), !before);
            // Covers the way back from setting to box and restores the value. Starting from true,
            // the click gives false, and this must check the box again.
            setting->set(before);  // from elsewhere
            QCOMPARE(box->isChecked(), before);
        }
        QCOMPARE(page.standardMenus()->text(), general("standardMenus"));
        QCOMPARE(page.automaticUpdates()->text(), general("automaticallyCheckForUpdates"));
        QCOMPARE(page.header()->text(), general("title"));
    }

    // A build without an update website is updated by the distribution: the page says so in place
    // of a switch that would do nothing.
    void updatesFromTheDistributionReplaceTheSwitch() {
        GeneralPreferencesPage own(parts_->settings, parts_->login, [] {});
        // The page is never shown, so `isVisible` would be false for every widget; `isHidden`
        // tells only whether the widget itself was hidden.
        QVERIFY(!own.automaticUpdates()->isHidden());
        QVERIFY(own.distributionUpdates()->isHidden());

        GeneralPreferencesPage distributed(
            parts_->settings, parts_->login, [] {}, ImmediatePasteControl::Typing::possible,
            GeneralPreferencesPage::Updates::byTheDistribution);
        QVERIFY(distributed.automaticUpdates()->isHidden());
        QVERIFY(!distributed.distributionUpdates()->isHidden());
        QCOMPARE(distributed.distributionUpdates()->text(), general("updatesFromDistribution"));
    }

    void theIconPickerListsEveryIconAndWritesTheChoice() {
        GeneralPreferencesPage page(parts_->settings, parts_->login, [] {});
        QCOMPARE(page.iconPicker()->count(), int(allMenubarIcons.size()));
        for (std::size_t index = 0; index < allMenubarIcons.size(); ++index) {
            QCOMPARE(page.iconPicker()->itemText(int(index)), QString::fromStdString(title(allMenubarIcons[index])));
            QVERIFY(!page.iconPicker()->itemIcon(int(index)).isNull());
        }
        // Qt sends `currentIndexChanged` for a change made in code as well, so this takes the same
        // path as a user's choice.
        page.iconPicker()->setCurrentIndex(3);
        QCOMPARE(parts_->settings->menubarIcon().value(), allMenubarIcons[3]);
        // The other direction: a choice made in the store must move the picker.
        parts_->settings->menubarIcon().set(MenubarIcon::tray);
        QCOMPARE(page.iconPicker()->currentText(), QString::fromStdString(title(MenubarIcon::tray)));
    }

    // The way to the paste permission shows exactly while immediate paste is on, and leads there.
    void thePermissionButtonFollowsImmediatePaste() {
        // Declared before the page, whose callback refers to it, so that it outlives the page.
        int shown = 0;
        GeneralPreferencesPage page(parts_->settings, parts_->login, [&shown] { ++shown; });
        // Starts from a known state whatever the default is, so the first click below turns the
        // setting on and the second turns it off.
        parts_->settings->immediatelyPasteFromGlobalMenu().set(false);
        QVERIFY(page.pastePermissions()->isHidden());
        page.immediatePaste()->toggle()->click();
        QVERIFY(!page.pastePermissions()->isHidden());
        QCOMPARE(page.pastePermissions()->text(), general("pastePermissions"));
        page.pastePermissions()->click();
        QCOMPARE(shown, 1);
        page.immediatePaste()->toggle()->click();
        QVERIFY(page.pastePermissions()->isHidden());
    }

    void theLoginRowTellsWhatNeedsAttention_data() {
        QTest::addColumn<bool>("requested");
        QTest::addColumn<std::optional<Status>>("status");  // nothing: never read
        QTest::addColumn<QString>("text");                  // empty: the row is hidden
        QTest::addColumn<DotColor>("dot");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<bool>("openSettings");
        // Both buttons stay hidden here, since there is no status yet that could differ from the
        // request.
        QTest::newRow("not read yet") << false << std::optional<Status>() << general("checkingLogin") << DotColor::grey
                                      << false << false;
        // The empty text means a hidden row, for which the test does not compare the dot's colour.
        QTest::newRow("in step") << true << std::optional(Status::enabled) << QString() << DotColor::orange << false
                                 << false;
        QTest::newRow("on, not applied") << true << std::optional(Status::disabled) << general("pendingLoginEnabled")
                                         << DotColor::orange << true << true;
        QTest::newRow("off, not applied") << false << std::optional(Status::enabled) << general("pendingLoginDisabled")
                                          << DotColor::orange << true << true;
        // The one row with a mismatch but no retry: the setting is on and the approval is missing,
        // so only the way to the settings is offered.
        QTest::newRow("needs approval") << true << std::optional(Status::requiresApproval)
                                        << general("loginApprovalRequired") << DotColor::orange << false << true;
        QTest::newRow("not found") << true << std::optional(Status::notFound) << general("loginNotFound")
                                   << DotColor::orange << true << true;
    }
    void theLoginRowTellsWhatNeedsAttention() {
        QFETCH(bool, requested);
        QFETCH(std::optional<Status>, status);
        QFETCH(QString, text);
        QFETCH(DotColor, dot);
        QFETCH(bool, retry);
        QFETCH(bool, openSettings);
        // The setting and the login state both get the requested value, because the page reads
        // both: the status text follows the login state's request, while the retry button's
        // visibility also depends on the setting.
        parts_->settings->launchAtLogin().set(requested);
        // The row without a status still gives the registration a value, but that value is never
        // read because `refresh` is not called for it.
        parts_->parts->login->status = status.value_or(Status::disabled);
        auto login = parts_->parts->makeLogin(requested);
        GeneralPreferencesPage page(parts_->settings, login, [] {});
        // The page already exists when the status arrives, so these rows also check that it
        // follows the change.
        if (status) {
            login->refresh();
            // The status counts as read only after the queue has run.
            parts_->queue->runUntilIdle();
            QVERIFY(login->hasResolvedStatus().value());
        }
        // The expected text also decides whether the row should be visible.
        QCOMPARE(!page.loginStatusRow()->isHidden(), !text.isEmpty());
        if (!text.isEmpty()) {
            QCOMPARE(page.loginStatus()->text(), text);
            QCOMPARE(page.loginDotColor(), dot);
            QCOMPARE(page.loginStatusDot()->size(), QSize(8, 8));
        }
        QCOMPARE(!page.retryLogin()->isHidden(), retry);
        QCOMPARE(!page.openLoginSettings()->isHidden(), openSettings);
        // No row runs a change, so there is no failure to report.
        QVERIFY(page.loginError()->isHidden());
    }

    // A change that fails shows its message in red and a red dot; the switch is disabled while a
    // change runs, and "try again" asks for the requested state again.
    void aFailedLoginChangeShowsItsErrorAndCanBeRetried() {
        auto registration = std::make_shared<ScriptedLoginRegistration>();
        // Shared with the operation, which holds its own reference to the counter for as long as
        // the login state keeps it.
        auto attempts = std::make_shared<std::atomic<int>>(0);
        LoginItemState::Operations operations = ScriptedLoginRegistration::operations(registration);
        // Only the change is replaced by one that fails; the other operations stay those of the
        // scripted registration.
        operations.change = [attempts](bool) -> Result<void> {
            ++*attempts;
            return fail(corvaleError("Corvale.Login", "The autostart folder is read-only."));
        };
        auto login = LoginItemState::make(parts_->queue, false, operations, parts_->queue->taskRunners());
        // The retry button asks for what the setting says, so the setting must be on for the retry
        // to repeat the request made below.
        parts_->settings->launchAtLogin().set(true);
        GeneralPreferencesPage page(parts_->settings, login, [] {});
        login->setEnabled(true);
        // The queue has not run yet, so the change is still under way and the page must show it as
        // such.
        QVERIFY(!page.launchAtLogin()->isEnabled());
        QCOMPARE(page.loginStatus()->text(), general("updatingLogin"));
        parts_->queue->runUntilIdle();
        QVERIFY(!login->isChanging().value());
        QVERIFY(page.launchAtLogin()->isEnabled());
        QVERIFY(!page.loginError()->isHidden());
        QCOMPARE(page.loginError()->text(), QStringLiteral("The autostart folder is read-only."));
        // The error alone makes the dot red. The text beside it still describes the mismatch: "on"
        // is requested but not applied, which is also why the retry button shows.
        QCOMPARE(page.loginDotColor(), DotColor::red);
        QCOMPARE(page.loginStatus()->text(), general("pendingLoginEnabled"));
        QVERIFY(!page.retryLogin()->isHidden());
        page.retryLogin()->click();
        parts_->queue->runUntilIdle();
        QVERIFY(!login->isChanging().value());
        // One attempt from `setEnabled` above and one from the retry button.
        QCOMPARE(attempts->load(), 2);
    }

private:
    // Empty outside a test; `emplace` builds a new set each time, which a plain member could not
    // do.
    std::optional<PreferencesParts> parts_;
};

CORVALE_REGISTER_QTEST(GeneralPreferencesPageTest);

#include "GeneralPreferencesPageTest.moc"
