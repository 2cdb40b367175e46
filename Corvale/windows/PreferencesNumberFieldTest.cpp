/*
 * Types into the field with simulated keys and compares both the stored value and the text shown
 * afterwards. A data table runs one test over entries below, above and inside the ranges of three
 * settings. A second test changes the setting from code instead and also calls parse() directly.
 */
#include "Corvale/windows/PreferencesNumberField.h"

#include "tests/support/QtTestRegistry.h"
#include "tests/support/qt/PreferencesParts.h"

#include <QTest>

#include <optional>

using namespace corvale;
using namespace corvale::testing;

class PreferencesNumberFieldTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row too, so each row starts with newly
    // built parts.
    void init() { parts_.emplace(); }
    void cleanup() { parts_.reset(); }

    // A committed entry is clamped into the setting's range before it is stored; an empty entry
    // changes nothing.
    void committingClampsIntoTheRange_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("items zero") << "items"
                                    << "0" << qint64(1);
        QTest::newRow("items negative") << "items"
                                        << "-12" << qint64(1);
        // One above the limit, so the clamp has to bring 10001 down to 10000.
        QTest::newRow("items above") << "items"
                                     << "10001" << qint64(10000);
        QTest::newRow("items inside") << "items"
                                      << "250" << qint64(250);
        QTest::newRow("megabytes zero") << "megabytes"
                                        << "0" << qint64(1);
        // Nine digits are the most the field's validator lets through.
        QTest::newRow("megabytes above") << "megabytes"
                                         << "999999999" << qint64(10000);
        // Days end at 3650 and not at 10000, so this row would fail with the clamp of another
        // setting.
        QTest::newRow("days above") << "days"
                                    << "4000" << qint64(3650);
        QTest::newRow("days negative") << "days"
                                       << "-1" << qint64(1);
        QTest::newRow("days inside") << "days"
                                     << "30" << qint64(30);
        // -1 is not a stored value but the mark for "the starting 77 stays".
        QTest::newRow("empty keeps") << "items"
                                     << "" << qint64(-1);
    }
    void committingClampsIntoTheRange() {
        QFETCH(QString, setting);
        QFETCH(QString, typed);
        QFETCH(qint64, stored);
        SettingsStore& store = *parts_->settings;
        Setting<std::int64_t>& bound = setting == "items"       ? store.maxHistoryItems()
                                       : setting == "megabytes" ? store.maxHistoryStorageMB()
                                                                : store.maxHistoryAgeDays();
        const PreferencesNumberField::Clamp clamp = setting == "items"       ? &SettingsStore::clamp
                                                    : setting == "megabytes" ? &SettingsStore::clampStorageMB
                                                                             : &SettingsStore::clampAgeDays;
        // 77 lies inside the three ranges and is no row's stored value, so a write can be told
        // from no write.
        bound.set(77);
        PreferencesNumberField field(parts_->settings, bound, clamp, QString(), QString());
        QCOMPARE(field.text(), QStringLiteral("77"));
        field.setFocus();
        // Typing replaces the selected text; without this, a typed 0 would follow the 77 and be
        // read as 770.
        field.selectAll();
        QTest::keyClicks(&field, typed);
        // Return makes the line edit emit editingFinished, which runs commit().
        QTest::keyClick(&field, Qt::Key_Return);
        const std::int64_t expected = stored < 0 ? 77 : stored;
        QCOMPARE(bound.value(), expected);
        QCOMPARE(field.text(), QString::number(expected));
    }

    // The field shows later values of the setting, without grouping separators.
    void theFieldFollowsTheSetting() {
        PreferencesNumberField field(parts_->settings, parts_->settings->maxHistoryItems(), &SettingsStore::clamp,
                                     QString(), QString());
        // Set after the field was built, so the new text can come only through its subscription.
        // Five digits would also show a grouping separator.
        parts_->settings->maxHistoryItems().set(10000);
        QCOMPARE(field.text(), QStringLiteral("10000"));
        QVERIFY(field.validator() != nullptr);
        // The validator refuses spaces, so trimming is checked on parse() itself.
        QCOMPARE(PreferencesNumberField::parse(QStringLiteral(" 42 ")), std::optional<std::int64_t>(42));
        QCOMPARE(PreferencesNumberField::parse(QStringLiteral("abc")), std::nullopt);
    }

private:
    std::optional<PreferencesParts> parts_;
};

CORVALE_REGISTER_QTEST(PreferencesNumberFieldTest);

#include "PreferencesNumberFieldTest.moc"
