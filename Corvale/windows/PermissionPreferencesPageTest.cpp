/*
 * Drives the permissions page through its own controls, against a permission store whose answers
 * come from two shared flags. The fixture is built anew for each test function and each data row,
 * so no flag, setting or request count passes from one case to the next. Where the permission
 * state matters, a test sets the flags, has the store read them, sets immediate paste and only
 * then builds the page. It then compares the page's texts and its hidden and enabled controls, and
 * clicks buttons to see the page and the shared objects change together.
 */
#include "Corvale/windows/PermissionPreferencesPage.h"

#include "Corvale/windows/PreferencesHelpButton.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/qt/PreferencesParts.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <optional>

using namespace corvale;
using namespace corvale::testing;

namespace {

using Keystrokes = DesktopAbilities::Keystrokes;

// Expected strings are looked up by key, so rewording a text needs no change in the tests, while
// renaming a key does. The comparisons hold only while the page draws its texts in English.
QString permission(std::string_view key) {
    return QString::fromStdString(englishText("PermissionPreferencesPageIntl", key));
}

}  // namespace

// The data table keeps its values through Qt's meta-type system, and QFETCH reads them back by
// type. The macro has to stand at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Keystrokes)

class PermissionPreferencesPageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and again before every data row. Both flags
    // start false, so a test that touches neither works with a permission that is refused and not
    // trusted.
    void init() {
        parts_.emplace();
        granted_ = std::make_shared<std::atomic<bool>>(false);
        trusted_ = std::make_shared<std::atomic<bool>>(false);
        requests_ = std::make_shared<std::atomic<int>>(0);
        // The callbacks hold the flags by shared pointer, so a test can change an answer after the
        // store is made, and the flags live as long as the callbacks do.
        auto check = [granted = granted_] { return granted->load(); };
        permissions_ = PastePermissionStore::make(
            check,
            [check, requests = requests_] {
                // A request is counted and then answered with the current flag. It grants nothing
                // by itself: with the flag false, one click leaves the count at 1 and the
                // permission refused.
                ++*requests;
                return check();
            },
            [] {}, [trusted = trusted_] { return trusted->load(); });
    }
    void cleanup() {
        permissions_.reset();
        parts_.reset();
    }

    // What the page offers for each combination of immediate paste and permission.
    void thePageOffersWhatTheStateNeeds_data() {
        // Each row below streams its values in this column order, and QFETCH finds them by these
        // names and types, so a new column has to be added in all three places.
        QTest::addColumn<bool>("immediatePaste");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("help");
        QTest::addColumn<bool>("configure");
        QTest::addColumn<bool>("request");
        QTest::addColumn<Keystrokes>("keystrokes");
        const auto x11 = Keystrokes::x11TestExtension;
        const auto wayland = Keystrokes::waylandVirtualKeyboard;
        QTest::newRow("off, missing") << false << false << permission("accessNotNeeded")
                                      << QStringList{permission("immediatePasteOff")} << true << false << x11;
        QTest::newRow("on, missing") << true << false << permission("accessNeeded")
                                     << QStringList{permission("permissionHelp"), permission("systemSettingsHelp")}
                                     << false << true << x11;
        QTest::newRow("on, granted") << true << true << permission("accessGranted")
                                     << QStringList{permission("permissionHelp")} << false << false << x11;
        // The permission is already held, yet the button for setting up paste stays, because the
        // setting is still off.
        QTest::newRow("off, granted") << false << true << permission("accessGranted")
                                      << QStringList{permission("permissionHelp")} << true << false << x11;
        // A compositor without a virtual keyboard: nothing to ask for, nothing to set up.
        QTest::newRow("wayland, on, no virtual keyboard")
            << true << false << permission("typingUnavailable") << QStringList{permission("waylandPermissionHelp")}
            << false << false << wayland;
        QTest::newRow("wayland, off, no virtual keyboard")
            << false << false << permission("typingUnavailable") << QStringList{permission("waylandPermissionHelp")}
            << false << false << wayland;
        // Only the granted flag differs from the row above. Typing is possible here, so turning on
        // immediate paste is worth offering again.
        QTest::newRow("wayland, off, virtual keyboard")
            << false << true << permission("accessGranted") << QStringList{permission("waylandPermissionHelp")} << true
            << false << wayland;
    }
    void thePageOffersWhatTheStateNeeds() {
        QFETCH(bool, immediatePaste);
        QFETCH(bool, granted);
        QFETCH(QString, status);
        QFETCH(QStringList, help);
        QFETCH(bool, configure);
        QFETCH(bool, request);
        QFETCH(Keystrokes, keystrokes);
        *granted_ = granted;
        // Trusted yet refused would suggest a restart on X11; on Wayland there is none to offer.
        *trusted_ = keystrokes == Keystrokes::waylandVirtualKeyboard;
        // The flags changed after the store was made, so it has to read them again before the page
        // is built from it.
        permissions_->refresh();
        parts_->settings->immediatelyPasteFromGlobalMenu().set(immediatePaste);
        PermissionPreferencesPage page(
            parts_->settings, permissions_, parts_->restart, parts_->recorder, [] {}, keystrokes);
        QCOMPARE(page.status()->text(), status);
        QCOMPARE(page.statusHelp()->title(), permission("title"));
        QStringList shown;
        for (const PreferencesHelpItem& item : page.statusHelp()->content())
            shown << item.text;
        QCOMPARE(shown, help);
        // The page is never shown, so isVisible() would be false for every control. isHidden()
        // tells whether the control itself was hidden.
        QCOMPARE(!page.configurePaste()->isHidden(), configure);
        QCOMPARE(!page.requestPermissions()->isHidden(), request);
        QVERIFY(page.restartRow()->isHidden());
        QVERIFY(page.showInFileManager()->isHidden());
        if (request) {
            page.requestPermissions()->click();
            // Exactly 1 also proves that building and refreshing the page asked for nothing by
            // itself.
            QCOMPARE(requests_->load(), 1);
        }
    }

    // When the permission would take effect after a restart: the restart row; restarting cancels a
    // recording, relabels the restart button and disables both buttons, and a failed restart shows
    // its message.
    void restartingDisablesTheRestartAndCheckButtons() {
        *trusted_ = true;
        // Granted is still false from init while trusted is now true: this pair, with immediate
        // paste on, brings up the restart row.
        permissions_->refresh();
        parts_->settings->immediatelyPasteFromGlobalMenu().set(true);
        PermissionPreferencesPage page(parts_->settings, permissions_, parts_->restart, parts_->recorder, [] {});
        QVERIFY(!page.restartRow()->isHidden());
        QVERIFY(!page.showInFileManager()->isHidden());
        QCOMPARE(page.restart()->text(), permission("restart"));
        QVERIFY(page.restart()->isEnabled());
        QVERIFY(page.checkAgain()->isEnabled());
        QVERIFY(page.restartError()->isHidden());

        // Starts a recording, so that the click on restart has one to cancel.
        parts_->recorder->toggle(ShortcutAction::menu);
        page.restart()->click();
        QCOMPARE(parts_->shortcuts->recordingAction().value(), std::nullopt);
        QVERIFY(parts_->restart->isRestarting());
        QCOMPARE(page.restart()->text(), permission("restarting"));
        QVERIFY(!page.restart()->isEnabled());
        QVERIFY(!page.checkAgain()->isEnabled());
        QVERIFY(!page.requestPermissions()->isEnabled());

        // The restart stays pending until this call, which is what lets the checks above see the
        // intermediate state.
        parts_->finishRestart("The relauncher did not start.");
        QCOMPARE(page.restart()->text(), permission("restart"));
        QVERIFY(page.restart()->isEnabled());
        QVERIFY(!page.restartError()->isHidden());
        QCOMPARE(page.restartError()->text(), QString::fromStdString(*parts_->restart->errorMessage().value()));
        QVERIFY(page.restartError()->text().contains(QStringLiteral("The relauncher did not start.")));

        // Checking again finds the permission, and the page has nothing more to offer.
        *granted_ = true;
        // Only the flag was changed and the store was not refreshed here, so the click itself has
        // to make it look again.
        page.checkAgain()->click();
        QCOMPARE(page.status()->text(), permission("accessGranted"));
        QVERIFY(page.restartRow()->isHidden());
        QVERIFY(page.requestPermissions()->isHidden());
        QVERIFY(page.restartError()->isHidden());
    }

    void configuringPasteShowsTheGeneralTab() {
        parts_->settings->immediatelyPasteFromGlobalMenu().set(false);
        // Declared before the page, whose callback refers to it, so it is destroyed after the
        // page.
        int shown = 0;
        PermissionPreferencesPage page(parts_->settings, permissions_, parts_->restart, parts_->recorder,
                                       [&shown] { ++shown; });
        page.configurePaste()->click();
        QCOMPARE(shown, 1);
    }

private:
    // Optional, so that init can construct the parts afresh and cleanup can destroy them between
    // cases.
    std::optional<PreferencesParts> parts_;
    std::shared_ptr<std::atomic<bool>> granted_;
    std::shared_ptr<std::atomic<bool>> trusted_;
    std::shared_ptr<std::atomic<int>> requests_;
    std::shared_ptr<PastePermissionStore> permissions_;
};

// The class uses Q_OBJECT inside a source file, so the moc output has to be included below for its
// slots to be found and linked.
CORVALE_REGISTER_QTEST(PermissionPreferencesPageTest);

#include "PermissionPreferencesPageTest.moc"
