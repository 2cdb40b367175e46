/*
 * Checks that the Storage page's check boxes start from and write to their settings, and that each
 * help button carries the right texts in the right order. Every test builds its own page on the
 * stack over a fresh settings store, without a window, because neither clicks made in code nor the
 * help's content need one.
 */
#include "Corvale/windows/StoragePreferencesPage.h"

#include "Corvale/windows/PreferencesHelpButton.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/qt/PreferencesParts.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <optional>

using namespace corvale;
using namespace corvale::testing;

namespace {

// Two tables are needed: the page's own texts, and the headings such as "off" and "on" that belong
// to the help button.
QString storage(std::string_view key) { return QString::fromStdString(englishText("StoragePreferencesPageIntl", key)); }
QString help(std::string_view key) { return QString::fromStdString(englishText("PreferencesHelpButtonIntl", key)); }

}  // namespace

class StoragePreferencesPageTest : public QObject {
    Q_OBJECT

private slots:
    // The parts are made anew for each test, so switches flipped by one test do not change the
    // starting values of another. A test's page is a local and is gone before cleanup() drops the
    // settings it was built on.
    void init() { parts_.emplace(); }
    void cleanup() { parts_.reset(); }

    void theSwitchesWriteTheirSettings() {
        StoragePreferencesPage page(parts_->settings);
        QCOMPARE(page.header()->text(), storage("title"));
        // Pairs each box with the setting it must drive, so a box bound to the other's setting
        // would fail the check after its click.
        const std::vector<std::pair<QCheckBox*, Setting<bool>*>> switches = {
            {page.cacheFiles(), &parts_->settings->cacheSourceFiles()},
            {page.persistSensitiveContent(), &parts_->settings->persistSensitiveContent()}};
        for (const auto& [box, setting] : switches) {
            // The starting value is read rather than assumed: a setting that is false must show an
            // unchecked box and be true after the click, and one that is true the reverse. The
            // value is compared right after click(), so the binding has to write at once.
            const bool before = setting->value();
            QCOMPARE(box->isChecked(), before);
            box->click();
            QCOMPARE(setting->value(), !before);
        }
        QCOMPARE(page.cacheFiles()->text(), storage("cacheFiles"));
        QCOMPARE(page.persistSensitiveContent()->text(), storage("persistSensitiveContent"));
    }

    // Each help explains both states; the sensitive one also what turning it off removes.
    void theHelpsExplainEachState() {
        StoragePreferencesPage page(parts_->settings);
        using Kind = PreferencesHelpItem::Kind;
        // The help is titled with the same text as its check box.
        QCOMPARE(page.cacheHelp()->title(), storage("cacheFiles"));
        // Compares the whole list, so a missing, additional or reordered item fails too. The note
        // has an empty heading, unlike the sections.
        QCOMPARE(page.cacheHelp()->content(),
                 (std::vector<PreferencesHelpItem>{{Kind::section, help("off"), storage("cacheOff")},
                                                   {Kind::section, help("on"), storage("cacheOn")},
                                                   {Kind::note, {}, storage("links")}}));
        QCOMPARE(page.sensitiveHelp()->title(), storage("persistSensitiveContent"));
        QCOMPARE(
            page.sensitiveHelp()->content(),
            (std::vector<PreferencesHelpItem>{{Kind::section, help("off"), storage("sensitiveOff")},
                                              {Kind::section, help("on"), storage("sensitiveOn")},
                                              {Kind::section, help("whenDisabled"), storage("sensitiveDisabled")}}));
    }

private:
    std::optional<PreferencesParts> parts_;
};

CORVALE_REGISTER_QTEST(StoragePreferencesPageTest);

#include "StoragePreferencesPageTest.moc"
