/*
 * Drives a settings store against a real preferences file in a temporary folder and checks what it
 * reads, changes and writes back. A test either plants a JSON document and loads a store over it,
 * or starts without a file. Results are read from the store's observable values, from the saved
 * text, or from a second store opened over the same path. That path is the state the steps share,
 * so their order matters: changes have to be flushed before the text is examined. The last test
 * leaves the file alone and checks the table of menu bar icons.
 */
#include "CorvaleCore/settings/SettingsStore.h"

#include "CorvaleCore/runtime/Base64.h"
#include "CorvaleCore/settings/SettingsDefaults.h"
#include "CorvaleCore/storage/StorageFiles.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using Modifier = HotKey::Modifier;
using Condition = IgnoredApplication::Condition;

// GoogleTest builds a fresh fixture for each test, so no test sees a file left by another. Within
// one test `path` stays the same, and a second store reads what the first one left there.
class SettingsStoreTest : public ::testing::Test {
protected:
    /// A store over a preferences file holding `document`.
    std::shared_ptr<SettingsStore> storeWith(std::string_view document) {
        // An output stream creates a missing file but not its missing folders.
        fs::create_directories(path.parent_path());
        // The unnamed stream is closed at the end of this statement, so the whole document is in
        // the file before it is opened below. Opening it also truncates, which lets a test call
        // this helper repeatedly with shorter documents.
        std::ofstream(path, std::ios::binary) << document;
        return SettingsStore::make(PreferencesFile::open(path));
    }

    /// The document saved by `store`.
    std::string saved(SettingsStore& store) {
        // Changes may still be waiting to be written; without the flush the text below could be an
        // older one.
        store.flush();
        // A file that cannot be read gives an empty string, so a search in it fails as an ordinary
        // expectation.
        return stringOf(readFileContents(path).value_or(Bytes{}));
    }

    // Declared before `path`, whose initialiser uses it: members are initialised in the order of
    // their declaration.
    testing::TemporaryDirectory folder;
    fs::path path = folder / "Corvale" / "preferences.json";
};

// Uses EXPECT rather than ASSERT throughout, so one run reports each setting that differs instead
// of stopping at the first.
void expectDefaults(SettingsStore& store) {
    EXPECT_EQ(store.ignoredApplications().value(), std::vector<IgnoredApplication>{});
    EXPECT_EQ(store.historyAgeLimitEnabled().value(), false);
    // The limits have values of their own even while `historyAgeLimitEnabled` is off.
    EXPECT_EQ(store.maxHistoryAgeDays().value(), 7);
    EXPECT_EQ(store.maxHistoryItems().value(), 100);
    EXPECT_EQ(store.maxHistoryStorageMB().value(), 100);
    EXPECT_EQ(store.automaticallyCheckForUpdates().value(), false);
    EXPECT_EQ(store.launchAtLogin().value(), false);
    EXPECT_EQ(store.menuHotKey().value(), ShortcutDefaults::menuHotKey());
    EXPECT_EQ(store.pasteHotKey().value(), ShortcutDefaults::pasteHotKey());
    EXPECT_EQ(store.immediatelyPasteFromGlobalMenu().value(), false);
    EXPECT_EQ(store.menubarIcon().value(), MenubarIcon::clipboard);
    EXPECT_EQ(store.preferencesWindowOpen().value(), false);
    EXPECT_EQ(store.persistSensitiveContent().value(), false);
    EXPECT_EQ(store.cacheSourceFiles().value(), false);
    EXPECT_EQ(store.useStandardHistoryMenus().value(), false);
    EXPECT_EQ(store.showContentTypes().value(), false);
}

TEST_F(SettingsStoreTest, AnEmptyStoreHoldsTheDefaults) {
    // Neither the file nor its folder exists at this point, so this covers a first launch; the
    // next line covers a file that exists but sets nothing.
    expectDefaults(*SettingsStore::make(PreferencesFile::open(path)));
    expectDefaults(*storeWith("{}"));
    // Megabytes are decimal here: the default of 100 MB is 100 × 1,000,000 bytes.
    EXPECT_EQ(SettingsDefaults::maxHistoryStorageBytes, 100'000'000);
    EXPECT_EQ(SettingsDefaults::ignoredApplicationCondition, Condition::foreground);
}

// Each damaged member must fall back by itself, without taking its neighbours along:
// `preferencesWindowOpen` is sound and has to load as true. `useStandardHistoryMenus` is left out
// of the document so that its later appearance proves a write.
TEST_F(SettingsStoreTest, AFileWithEveryKindOfDamageLoadsWhatItCan) {
    const auto store = storeWith(R"({
        "historyAgeLimitEnabled": 1,
        "maxHistoryAgeDays": 0,
        "maxHistoryItems": "250",
        "maxHistoryStorageMB": 99999999999999999999,
        "automaticallyCheckForUpdates": 1,
        "launchAtLogin": "YES",
        "menuHotKey": {"base64": "eyJrZXlDb2RlIjo5LA=="},
        "pasteHotKey": "⌃⌘V",
        "immediatelyPasteFromGlobalMenu": "yes",
        "menubarIcon": "Paperclip",
        "preferencesWindowOpen": true,
        "persistSensitiveContent": [true],
        "cacheSourceFiles": null,
        "ignoredApplications": {"base64": "not base64"},
        "showContentTypes": 2.5,
        "someFutureSetting": {"kept": true}
    })");
    const SettingsStore& loaded = *store;
    // The document as a whole is valid JSON; wrong types inside it are no reason to set the file
    // aside.
    EXPECT_FALSE(loaded.defaults()->setAsidePath());
    auto& s = *store;
    EXPECT_EQ(s.historyAgeLimitEnabled().value(), true);                  // a number reads as a Boolean
    // An integer out of range goes to the nearest limit, not to the default, which would be 7.
    EXPECT_EQ(s.maxHistoryAgeDays().value(), 1);                          // clamped
    EXPECT_EQ(s.maxHistoryItems().value(), 100);                          // a string is no integer
    // 99999999999999999999 is above the 64-bit maximum of about 9.2 × 10^18. It counts as
    // unreadable and gives the default 100, whereas a readable number that is too large would give
    // 10000.
    EXPECT_EQ(s.maxHistoryStorageMB().value(), 100);                      // beyond 64 bits
    // The same stored 1 gives true for `historyAgeLimitEnabled` above: how strictly a Boolean is
    // read depends on the setting.
    EXPECT_EQ(s.automaticallyCheckForUpdates().value(), false);           // must be a real Boolean
    EXPECT_EQ(s.launchAtLogin().value(), false);                          // likewise
    EXPECT_EQ(s.menuHotKey().value(), ShortcutDefaults::menuHotKey());    // truncated JSON
    EXPECT_EQ(s.pasteHotKey().value(), ShortcutDefaults::pasteHotKey());  // not data
    // The string "yes" is accepted here, while "YES" is refused for `launchAtLogin`, which takes a
    // real Boolean.
    EXPECT_EQ(s.immediatelyPasteFromGlobalMenu().value(), true);
    EXPECT_EQ(s.menubarIcon().value(), MenubarIcon::clipboard);  // raw values are case-sensitive
    EXPECT_EQ(s.preferencesWindowOpen().value(), true);
    EXPECT_EQ(s.persistSensitiveContent().value(), false);
    EXPECT_EQ(s.cacheSourceFiles().value(), false);
    EXPECT_EQ(s.ignoredApplications().value(), std::vector<IgnoredApplication>{});
    // Any fraction will not do for an integer setting, but 2.5 is a number other than zero and so
    // reads as true here.
    EXPECT_EQ(s.showContentTypes().value(), true);
    // A write keeps what the store does not know or could not read.
    s.useStandardHistoryMenus().set(true);
    // Saving after one unrelated change shows what a write does to the members that were not
    // touched.
    const std::string document = saved(s);
    EXPECT_NE(document.find(R"("someFutureSetting":{"kept":true})"), std::string::npos);
    // The value in use is 100, yet the file keeps the string "250": falling back to a default does
    // not overwrite what was stored. The search text has no spaces because the writer emits
    // compact JSON, unlike the document above.
    EXPECT_NE(document.find(R"("maxHistoryItems":"250")"), std::string::npos);
    EXPECT_NE(document.find(R"("useStandardHistoryMenus":true)"), std::string::npos);
}

// Covers the limits twice, first through loading a document and then through the static functions:
// 1 to 3650 for days, 1 to 10000 for items and megabytes.
TEST_F(SettingsStoreTest, NumbersAreClampedIntoTheirRanges) {
    struct Case {
        std::string document;
        std::int64_t ageDays, items, storageMB;
    };
    // The rows are: below the range, above it, the 64-bit extremes, numbers of other kinds, and
    // values exactly on a limit. In the fourth row 30.0 is accepted as 30 because it has no
    // fraction, while 2.5 and true are no integers and leave the default of 100.
    const Case cases[] = {
        {R"({"maxHistoryAgeDays":0,"maxHistoryItems":0,"maxHistoryStorageMB":0})", 1, 1, 1},
        {R"({"maxHistoryAgeDays":5000,"maxHistoryItems":20000,"maxHistoryStorageMB":10001})", 3650, 10000, 10000},
        {R"({"maxHistoryAgeDays":-9223372036854775808,"maxHistoryItems":9223372036854775807,)"
         R"("maxHistoryStorageMB":-1})",
         1, 10000, 1},
        {R"({"maxHistoryAgeDays":30.0,"maxHistoryItems":2.5,"maxHistoryStorageMB":true})", 30, 100, 100},
        {R"({"maxHistoryAgeDays":3650,"maxHistoryItems":1,"maxHistoryStorageMB":10000})", 3650, 1, 10000},
    };
    // Each pass replaces the document at the same path; the store of the pass before has been
    // destroyed by then.
    for (const Case& c : cases) {
        const auto store = storeWith(c.document);
        // The document is added to the message because the line number alone would not tell which
        // row failed.
        EXPECT_EQ(store->maxHistoryAgeDays().value(), c.ageDays) << c.document;
        EXPECT_EQ(store->maxHistoryItems().value(), c.items) << c.document;
        EXPECT_EQ(store->maxHistoryStorageMB().value(), c.storageMB) << c.document;
    }
    EXPECT_EQ(SettingsStore::clampAgeDays(0), 1);
    EXPECT_EQ(SettingsStore::clampAgeDays(4000), 3650);
    EXPECT_EQ(SettingsStore::clamp(-4), 1);
    EXPECT_EQ(SettingsStore::clamp(10001), 10000);
    EXPECT_EQ(SettingsStore::clampStorageMB(10001), 10000);
    // The megabytes are clamped before they are multiplied: 0 becomes 1 MB, and 20000 becomes
    // 10000 MB, or 10,000,000,000 bytes. That result does not fit into 32 bits.
    EXPECT_EQ(SettingsStore::storageBytes(0), 1'000'000);
    EXPECT_EQ(SettingsStore::storageBytes(20000), 10'000'000'000);
    EXPECT_EQ(SettingsStore::storageBytes(100), 100'000'000);
}

// Writes through one store and reads through another, so the values compared below have made the
// trip through the file.
TEST_F(SettingsStoreTest, StoredValuesLoadAsWritten) {
    HotKey menu{.keyCode = 40, .modifiers = {Modifier::control, Modifier::option}, .displayString = "⌃⌥K"};
    {
        // The block ends this store before the next one opens the file. Nothing is flushed by
        // hand, so the test also requires the changes to be in the file once the store is gone.
        const auto store = SettingsStore::make(PreferencesFile::open(path));
        store->ignoredApplications().set(
            {IgnoredApplication("org.keepassxc.KeePassXC", "KeePassXC", Condition::running)});
        store->historyAgeLimitEnabled().set(true);
        store->maxHistoryAgeDays().set(30);
        store->maxHistoryItems().set(500);
        store->maxHistoryStorageMB().set(250);
        store->automaticallyCheckForUpdates().set(true);
        store->launchAtLogin().set(true);
        store->menuHotKey().set(menu);
        store->immediatelyPasteFromGlobalMenu().set(true);
        store->menubarIcon().set(MenubarIcon::recentClips);
        store->showContentTypes().set(true);
    }
    const auto store = SettingsStore::make(PreferencesFile::open(path));
    EXPECT_EQ(store->ignoredApplications().value(), std::vector<IgnoredApplication>{IgnoredApplication(
                                                        "org.keepassxc.KeePassXC", "KeePassXC", Condition::running)});
    EXPECT_TRUE(store->historyAgeLimitEnabled().value());
    EXPECT_EQ(store->maxHistoryAgeDays().value(), 30);
    EXPECT_EQ(store->maxHistoryItems().value(), 500);
    EXPECT_EQ(store->maxHistoryStorageMB().value(), 250);
    EXPECT_TRUE(store->automaticallyCheckForUpdates().value());
    EXPECT_TRUE(store->launchAtLogin().value());
    EXPECT_EQ(store->menuHotKey().value(), menu);
    // This setting and `cacheSourceFiles` were not assigned above; they must still give their
    // defaults next to stored neighbours.
    EXPECT_EQ(store->pasteHotKey().value(), ShortcutDefaults::pasteHotKey());
    EXPECT_TRUE(store->immediatelyPasteFromGlobalMenu().value());
    EXPECT_EQ(store->menubarIcon().value(), MenubarIcon::recentClips);
    EXPECT_TRUE(store->showContentTypes().value());
    EXPECT_FALSE(store->cacheSourceFiles().value());
    // The stored forms: Booleans, integers, the raw value, and hot keys as data.
    const std::string document = saved(*store);
    // The text for the hot key stops at the opening quote of its data, so the test fixes the form
    // of the member but not the encoded bytes.
    for (const char* member : {R"("launchAtLogin":true)", R"("maxHistoryItems":500)", R"("menubarIcon":"recentClips")",
                               R"("menuHotKey":{"base64":")"}) {
        EXPECT_NE(document.find(member), std::string::npos) << member;
    }
}

TEST_F(SettingsStoreTest, AgeAndStorageAreWrittenClamped) {
    const auto store = SettingsStore::make(PreferencesFile::open(path));
    store->maxHistoryAgeDays().set(0);
    store->maxHistoryStorageMB().set(20000);
    store->maxHistoryItems().set(20000);
    // The value in memory stays 0 while the file receives 1, so the two differ until the file is
    // loaded again.
    EXPECT_EQ(store->maxHistoryAgeDays().value(), 0);  // callers clamp before assigning
    const std::string document = saved(*store);
    EXPECT_NE(document.find(R"("maxHistoryAgeDays":1)"), std::string::npos);
    EXPECT_NE(document.find(R"("maxHistoryStorageMB":10000)"), std::string::npos);
    // The item count is written as assigned. Its limit applies on loading, where 20000 becomes
    // 10000, as the clamping test shows.
    EXPECT_NE(document.find(R"("maxHistoryItems":20000)"), std::string::npos);
}

// Of the three records one survives: the first has a blank identifier, and the third differs from
// the second only in case. The earlier record wins with its own spelling, name and condition.
TEST_F(SettingsStoreTest, IgnoredApplicationsAreDeduplicatedOnLoad) {
    const std::string rules = R"([{"bundleIdentifier":"  ","name":"Blank","condition":"foreground"},)"
                              R"({"bundleIdentifier":"org.Example.App","name":"Second","condition":"running"},)"
                              R"({"bundleIdentifier":"ORG.example.app","name":"Third","condition":"foreground"}])";
    const auto store = storeWith(R"({"ignoredApplications":{"base64":")" + base64Encode(bytesOf(rules)) + R"("}})");
    // An ASSERT, because `front()` on an empty list below would be undefined behaviour.
    ASSERT_EQ(store->ignoredApplications().value().size(), 1u);
    const IgnoredApplication& kept = store->ignoredApplications().value().front();
    EXPECT_EQ(kept.bundleIdentifier(), "org.Example.App");
    EXPECT_EQ(kept.name(), "Second");
    EXPECT_EQ(kept.condition(), Condition::running);
    // One bad record makes the whole list unreadable.
    const std::string bad = R"([{"bundleIdentifier":"a","name":"A","condition":"sometimes"}])";
    // The identifier and name are valid, and "sometimes" alone is no known condition. Nothing is
    // salvaged from such a list: it loads as empty.
    EXPECT_TRUE(storeWith(R"({"ignoredApplications":{"base64":")" + base64Encode(bytesOf(bad)) + R"("}})")
                    ->ignoredApplications()
                    .value()
                    .empty());
}

TEST_F(SettingsStoreTest, EditingIgnoredApplications) {
    const auto store = SettingsStore::make(PreferencesFile::open(path));
    // Four rules go in and two stay: "ORG.A.app" repeats the first identifier in another case, and
    // the last identifier is blank.
    store->addIgnoredApplications({IgnoredApplication("org.a.App", "A"), IgnoredApplication("org.b.App", "B"),
                                   IgnoredApplication("ORG.A.app", "A again"), IgnoredApplication(" ", "Blank")});
    ASSERT_EQ(store->ignoredApplications().value().size(), 2u);
    // A duplicate of a rule already stored is skipped, not merged: the count goes from 2 to 3 for
    // "org.c.App" alone, and the second rule keeps the name "B".
    store->addIgnoredApplications({IgnoredApplication("Org.B.App", "B again"), IgnoredApplication("org.c.App", "C")});
    ASSERT_EQ(store->ignoredApplications().value().size(), 3u);
    EXPECT_EQ(store->ignoredApplications().value()[1].name(), "B");

    // Identifiers are matched without regard to case here and in the removal below, just as when
    // adding.
    store->setIgnoredApplicationCondition(Condition::running, "ORG.B.APP");
    EXPECT_EQ(store->ignoredApplications().value()[1].condition(), Condition::running);
    store->removeIgnoredApplication("ORG.A.APP");
    ASSERT_EQ(store->ignoredApplications().value().size(), 2u);
    EXPECT_EQ(store->ignoredApplications().value()[0].bundleIdentifier(), "org.b.App");

    // Removing what is not there still writes the list; a condition for an unknown rule writes nothing.
    fs::remove(path);
    store->removeIgnoredApplication("org.unknown");
    // With the file deleted beforehand, finding the member again means that the list was written.
    // The flush inside `saved` also clears pending changes, so that the next check starts with
    // nothing left to write.
    EXPECT_NE(saved(*store).find(R"("ignoredApplications")"), std::string::npos);
    fs::remove(path);
    store->setIgnoredApplicationCondition(Condition::running, "org.unknown");
    // Without this flush a missing file could merely mean that a write was still pending.
    store->flush();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(SettingsStoreTest, ObserversSeeTheCurrentValueThenEveryAssignmentAnnouncedFirst) {
    const auto store = SettingsStore::make(PreferencesFile::open(path));
    // Declared before the two subscriptions, whose callbacks refer to it, so it is destroyed after
    // them.
    std::vector<std::string> events;
    const Subscription announced = store->objectWillChange().subscribe([&] { events.push_back("will change"); });
    // Subscribing to a value reports the current one at once, hence "clipboard" as the first
    // event; `objectWillChange` reports nothing on subscription.
    const Subscription observed =
        store->menubarIcon().subscribe([&](const MenubarIcon& icon) { events.push_back(std::string(rawValue(icon))); });
    store->menubarIcon().set(MenubarIcon::tray);
    store->launchAtLogin().set(true);
    // The assignment of the icon gives two events, the announcement and then the new value.
    // `launchAtLogin` has no observer of its own here, so its assignment adds the announcement
    // alone.
    EXPECT_EQ(events, (std::vector<std::string>{"clipboard", "will change", "tray", "will change"}));
}

TEST_F(SettingsStoreTest, MenubarIconsTheirTitlesAndArtworks) {
    // The artworks' names are the application's resource names: a change here loses a tray icon.
    struct Icon {
        MenubarIcon icon;
        std::string_view raw;
        std::optional<std::string_view> artwork;
    };
    // The rows follow the order of `allMenubarIcons`, which the loop checks by index. Artwork
    // names are spelled out because they cannot be derived from the raw value: "tray" belongs to
    // "Menubar-08-clipboard-tray", and the paperclip has no artwork.
    const Icon icons[] = {
        {MenubarIcon::clipboard, "clipboard", "Menubar-01-clipboard"},
        {MenubarIcon::clipboardStack, "clipboardStack", "Menubar-02-clipboard-stack"},
        {MenubarIcon::copy, "copy", "Menubar-03-copy"},
        {MenubarIcon::history, "history", "Menubar-04-history"},
        {MenubarIcon::library, "library", "Menubar-05-library"},
        {MenubarIcon::recentClips, "recentClips", "Menubar-06-recent-clips"},
        {MenubarIcon::checklist, "checklist", "Menubar-07-checklist"},
        {MenubarIcon::tray, "tray", "Menubar-08-clipboard-tray"},
        {MenubarIcon::paperclip, "paperclip", std::nullopt},
    };
    // Must stop the test on a mismatch, since the loop indexes `icons` with the size of the other
    // array.
    ASSERT_EQ(std::size(icons), allMenubarIcons.size());
    for (std::size_t index = 0; index < allMenubarIcons.size(); ++index) {
        const auto [icon, raw, artwork] = icons[index];
        EXPECT_EQ(allMenubarIcons[index], icon);
        EXPECT_EQ(rawValue(icon), raw);
        // Together with the line above this proves the round trip from icon to stored text and
        // back, which saved preferences depend on.
        EXPECT_EQ(menubarIconFromRawValue(raw), icon);
        EXPECT_EQ(title(icon), testing::englishText("MenubarIconIntl", raw));
        EXPECT_EQ(artworkName(icon), artwork) << raw;
    }
    EXPECT_EQ(menubarIconFromRawValue("Clipboard"), std::nullopt);
    EXPECT_EQ(menubarIconFromRawValue(""), std::nullopt);
}

}  // namespace
}  // namespace corvale
