/*
 * Exercises the history page against real settings and history objects, without showing it on
 * screen. Each test builds its page from a fresh set of parts, changes either the published state
 * or a widget, and checks the other side. Values set directly reach the page at once, whereas work
 * done by the history service needs the test's queue to be run before its result can be checked.
 */
#include "Corvale/windows/HistoryPreferencesPage.h"

#include "Corvale/windows/PreferencesNumberField.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/qt/PreferencesParts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <optional>

using namespace corvale;
using namespace corvale::testing;
using Kind = HistoryIssue::Kind;

// Registers the enum with Qt's meta-type system, through which the data table stores the column
// and QFETCH checks its type. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Kind)

namespace {

// Looks up the expected English text by key, so the comparisons follow the text table instead of
// repeating its wording.
QString history(std::string_view key) { return QString::fromStdString(englishText("HistoryPreferencesPageIntl", key)); }

}  // namespace

class HistoryPreferencesPageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every test function and every data row, so the five
    // rows below get five separate sets and no setting leaks from one to the next.
    void init() { parts_.emplace(); }
    void cleanup() { parts_.reset(); }

    // Qt Test pairs this table with the test by the `_data` suffix. Each row's values must follow
    // the order of the columns.
    void theProblemBlockOffersWhatFitsTheIssue_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("loadBlocked");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("dismiss");
        QTest::addColumn<bool>("archive");
        QTest::newRow("capture") << Kind::capture << false << history("captureWarning") << true << false;
        QTest::newRow("read") << Kind::read << false << history("readWarning") << false << false;
        QTest::newRow("write") << Kind::write << false << history("storageWarning") << false << false;
        QTest::newRow("load") << Kind::load << false << history("storageWarning") << false << false;
        // Differs from the row above only in the blocked flag, which shows that the flag, not the
        // kind, brings up the archive row.
        QTest::newRow("unloadable") << Kind::load << true << history("storageWarning") << false << true;
    }
    void theProblemBlockOffersWhatFitsTheIssue() {
        QFETCH(Kind, kind);
        QFETCH(bool, loadBlocked);
        QFETCH(QString, title);
        QFETCH(bool, dismiss);
        QFETCH(bool, archive);
        HistoryPreferencesPage page(parts_->settings, parts_->history, parts_->history, [] {});
        // The page is never shown, so isVisible() would be false for every widget. isHidden()
        // tells whether the widget itself was hidden.
        QVERIFY(page.problemBlock()->isHidden());
        parts_->history->isLoadBlocked().set(loadBlocked);
        parts_->history->issue().set(HistoryIssue{kind, "The disk is full."});
        QVERIFY(!page.problemBlock()->isHidden());
        QCOMPARE(page.problemTitle()->text(), title);
        QCOMPARE(page.problemMessage()->text(), QStringLiteral("The disk is full."));
        QCOMPARE(!page.dismissWarning()->isHidden(), dismiss);
        QCOMPARE(!page.archiveRow()->isHidden(), archive);
        // Retrying and opening the folder have no column in the table, since they are expected for
        // every kind.
        QVERIFY(!page.retryStorage()->isHidden());
        QVERIFY(!page.showFolder()->isHidden());
        // In the "unloadable" row the blocked flag is still set here, so this also checks that the
        // flag alone does not keep the block up.
        parts_->history->issue().set(std::nullopt);
        QVERIFY(page.problemBlock()->isHidden());
    }

    // With the age limit off the age row is disabled and keeps its number; on again, it is editable.
    void theAgeRowFollowsTheAgeLimit() {
        parts_->settings->maxHistoryAgeDays().set(45);
        parts_->settings->historyAgeLimitEnabled().set(true);
        HistoryPreferencesPage page(parts_->settings, parts_->history, parts_->history, [] {});
        QVERIFY(page.ageRow()->isEnabled());
        // Clicks the real checkbox, so the change travels through the binding to the setting and
        // from there back to the row.
        page.automaticRemoval()->click();
        QVERIFY(!parts_->settings->historyAgeLimitEnabled().value());
        QVERIFY(!page.ageRow()->isEnabled());
        // Nothing disables the field directly; it reports disabled because its row is.
        QVERIFY(!page.maximumAge()->isEnabled());
        QCOMPARE(page.maximumAge()->text(), QStringLiteral("45"));
        QCOMPARE(parts_->settings->maxHistoryAgeDays().value(), 45);
        page.automaticRemoval()->click();
        QVERIFY(page.maximumAge()->isEnabled());
    }

    // The fields carry their placeholders and accessible names; the history button opens the window.
    void fieldsAndButtonsCarryTheirTexts() {
        // Counts calls instead of setting a flag, so that a click that opened the window twice
        // would fail the test.
        int opened = 0;
        HistoryPreferencesPage page(parts_->settings, parts_->history, parts_->history, [&opened] { ++opened; });
        QCOMPARE(page.maximumItems()->placeholderText(), history("maximumItems"));
        QCOMPARE(page.maximumItems()->accessibleName(), history("maximumItems"));
        QCOMPARE(page.maximumStorage()->placeholderText(), history("megabytes"));
        QCOMPARE(page.maximumStorage()->accessibleName(), history("maximumStorageAccessibility"));
        QCOMPARE(page.maximumAge()->placeholderText(), history("daysPlaceholder"));
        QCOMPARE(page.maximumAge()->accessibleName(), history("maximumAgeAccessibility"));
        for (QLineEdit* field :
             {static_cast<QLineEdit*>(page.maximumItems()), static_cast<QLineEdit*>(page.maximumStorage()),
              static_cast<QLineEdit*>(page.maximumAge())})
            QCOMPARE(field->width(), 70);
        QCOMPARE(page.manageHistory()->text(), history("manageHistory"));
        page.manageHistory()->click();
        QCOMPARE(opened, 1);
    }

    // The problem block's buttons reach the history service: a capture warning is acknowledged.
    void dismissingACaptureWarningClearsIt() {
        // Lets the history finish loading first, so that the failure reported below is the only
        // thing that changes the issue.
        parts_->queue->runUntilIdle();
        QVERIFY(!parts_->history->isLoading().value());
        HistoryPreferencesPage page(parts_->settings, parts_->history, parts_->history, [] {});
        parts_->history->reportCaptureFailure("The copy was too large.");
        parts_->queue->runUntilIdle();
        QVERIFY(parts_->history->issue().value().has_value());
        QVERIFY(!page.dismissWarning()->isHidden());
        page.dismissWarning()->click();
        // The click only hands over the command; the issue is cleared once the queue has run.
        parts_->queue->runUntilIdle();
        QVERIFY(!parts_->history->issue().value().has_value());
        QVERIFY(page.problemBlock()->isHidden());
    }

private:
    // Optional so that init() can build the parts anew and cleanup() can destroy them, after the
    // page local to the test has gone.
    std::optional<PreferencesParts> parts_;
};

CORVALE_REGISTER_QTEST(HistoryPreferencesPageTest);

#include "HistoryPreferencesPageTest.moc"
