/*
 * Builds the settings from a preferences file and sends later assignments back to it. For each
 * setting the constructor pairs a loader, which turns the stored value or its default into the
 * initial value, with a writer that Setting::set calls before it updates the property. Loading
 * writes nothing, so a damaged or out-of-range value stays in the file until its setting is
 * assigned. The rule-list methods edit a copy and assign it whole, so that writing and announcing
 * happen in one place.
 */
#include "CorvaleCore/settings/SettingsStore.h"

#include "CorvaleCore/settings/SettingsDefaults.h"
#include "CorvaleCore/storage/HistoryLimits.h"

#include <algorithm>
#include <optional>

namespace corvale {

namespace {

using File = std::shared_ptr<PreferencesFile>;

// Presence is tested apart from the reading, because a stored null or "no" must give false even
// where the fallback is true.
bool loadBoolean(const PreferencesFile& file, std::string_view key, bool fallback) {
    return file.contains(key) ? file.booleanReading(key) : fallback;
}

/// For the settings that act outside the application (updates, login), where only a real Boolean
/// may turn them on.
bool loadStrictBoolean(const PreferencesFile& file, std::string_view key, bool fallback) {
    // A stored number 2 would turn on a setting read by loadBoolean, but has no boolean() here and
    // gives the fallback.
    return file.boolean(key).value_or(fallback);
}

std::int64_t loadInteger(const PreferencesFile& file, std::string_view key, std::int64_t fallback,
                         ClosedIntegerRange range) {
    // The fallback is chosen before clamping. For the age in days, 5000 becomes 3650 and 0 becomes
    // 1, while 1.5 is no integer and gives 7. An integer too large for 64 bits likewise gives the
    // default, not the upper bound.
    return range.clamped(file.integer(key).value_or(fallback));
}

HotKey loadHotKey(const PreferencesFile& file, std::string_view key, const HotKey& fallback) {
    const std::optional<Bytes> json = file.data(key);
    // Also taken when the key holds something other than well-formed binary data, such as a
    // string.
    if (!json) return fallback;
    Result<HotKey> hotKey = decodeHotKey(*json);
    return hotKey ? *std::move(hotKey) : fallback;
}

std::vector<IgnoredApplication> loadIgnoredApplications(const PreferencesFile& file) {
    const std::optional<Bytes> json = file.data(SettingsKeys::ignoredApplications);
    if (!json) return SettingsDefaults::ignoredApplications();
    Result<std::vector<IgnoredApplication>> rules = decodeIgnoredApplications(*json);
    if (!rules) return SettingsDefaults::ignoredApplications();
    // Needed on loading too, since a list assigned directly to the setting is stored with its
    // repeats.
    return deduplicatedIgnoredApplications(*rules);
}

// Falls back in two steps: when the key holds no string, and when the string names no known icon.
MenubarIcon loadMenubarIcon(const PreferencesFile& file) {
    const std::optional<std::string> rawValue = file.string(SettingsKeys::menubarIcon);
    if (!rawValue) return SettingsDefaults::menubarIcon;
    return menubarIconFromRawValue(*rawValue).value_or(SettingsDefaults::menubarIcon);
}

// The closure shares ownership of the file but keeps only a view of the key, so the key's
// characters must outlive it. The SettingsKeys constants do; a temporary string would not.
Setting<bool>::Writer booleanWriter(const File& file, std::string_view key) {
    return [file, key](const bool& value) { file->setBoolean(key, value); };
}

// Without a range the number is stored as given. The clamping affects only the stored copy:
// assigning 5000 days stores 3650, while the property holds 5000 until the next load.
Setting<std::int64_t>::Writer integerWriter(const File& file, std::string_view key,
                                            std::optional<ClosedIntegerRange> writtenRange = std::nullopt) {
    return [file, key, writtenRange](const std::int64_t& value) {
        file->setInteger(key, writtenRange ? writtenRange->clamped(value) : value);
    };
}

Setting<HotKey>::Writer hotKeyWriter(const File& file, std::string_view key) {
    return [file, key](const HotKey& value) {
        // On failure the writer just returns, and Setting::set still assigns the property, so the
        // new hot key lasts for this run and the earlier stored one comes back on the next load.
        if (Result<Bytes> json = encodeHotKey(value)) file->setData(key, *std::move(json));
    };
}

Setting<std::vector<IgnoredApplication>>::Writer ignoredApplicationsWriter(const File& file) {
    return [file](const std::vector<IgnoredApplication>& rules) {
        if (Result<Bytes> json = encodeIgnoredApplications(rules)) {
            file->setData(SettingsKeys::ignoredApplications, *std::move(json));
        }
    };
}

Setting<MenubarIcon>::Writer menubarIconWriter(const File& file) {
    // menubarIconFromRawValue must recognise what is written here, or the next load gives the
    // default icon.
    return [file](const MenubarIcon& icon) { file->setString(SettingsKeys::menubarIcon, std::string(rawValue(icon))); };
}

}  // namespace

// The constructor is private, so std::make_shared could not call it.
std::shared_ptr<SettingsStore> SettingsStore::make(std::shared_ptr<PreferencesFile> defaults) {
    return std::shared_ptr<SettingsStore>(new SettingsStore(std::move(defaults)));
}

// `defaults` must not be null, since the loaders dereference it at once. Members are initialised
// in the order the class declares them: defaults_ has to come first because the loaders and
// writers use it after the parameter has been moved from, and objectWillChange_ has to precede the
// settings that are given its address. A new setting belongs after both.
SettingsStore::SettingsStore(std::shared_ptr<PreferencesFile> defaults)
    : defaults_(std::move(defaults)),
      ignoredApplications_(loadIgnoredApplications(*defaults_), &objectWillChange_,
                           ignoredApplicationsWriter(defaults_)),
      historyAgeLimitEnabled_(
          loadBoolean(*defaults_, SettingsKeys::historyAgeLimitEnabled, SettingsDefaults::historyAgeLimitEnabled),
          &objectWillChange_, booleanWriter(defaults_, SettingsKeys::historyAgeLimitEnabled)),
      maxHistoryAgeDays_(loadInteger(*defaults_, SettingsKeys::maxHistoryAgeDays, SettingsDefaults::maxHistoryAgeDays,
                                     HistoryLimits::ageDays),
                         &objectWillChange_,
                         integerWriter(defaults_, SettingsKeys::maxHistoryAgeDays, HistoryLimits::ageDays)),
      maxHistoryItems_(loadInteger(*defaults_, SettingsKeys::maxHistoryItems, SettingsDefaults::maxHistoryItems,
                                   HistoryLimits::itemCount),
                       &objectWillChange_, integerWriter(defaults_, SettingsKeys::maxHistoryItems)),
      maxHistoryStorageMB_(
          loadInteger(*defaults_, SettingsKeys::maxHistoryStorageMB, SettingsDefaults::maxHistoryStorageMB,
                      HistoryLimits::storageMegabytes),
          &objectWillChange_,
          integerWriter(defaults_, SettingsKeys::maxHistoryStorageMB, HistoryLimits::storageMegabytes)),
      automaticallyCheckForUpdates_(loadStrictBoolean(*defaults_, SettingsKeys::automaticallyCheckForUpdates,
                                                      SettingsDefaults::automaticallyCheckForUpdates),
                                    &objectWillChange_,
                                    booleanWriter(defaults_, SettingsKeys::automaticallyCheckForUpdates)),
      launchAtLogin_(loadStrictBoolean(*defaults_, SettingsKeys::launchAtLogin, SettingsDefaults::launchAtLogin),
                     &objectWillChange_, booleanWriter(defaults_, SettingsKeys::launchAtLogin)),
      menuHotKey_(loadHotKey(*defaults_, SettingsKeys::menuHotKey, SettingsDefaults::menuHotKey()), &objectWillChange_,
                  hotKeyWriter(defaults_, SettingsKeys::menuHotKey)),
      pasteHotKey_(loadHotKey(*defaults_, SettingsKeys::pasteHotKey, SettingsDefaults::pasteHotKey()),
                   &objectWillChange_, hotKeyWriter(defaults_, SettingsKeys::pasteHotKey)),
      immediatelyPasteFromGlobalMenu_(loadBoolean(*defaults_, SettingsKeys::immediatelyPasteFromGlobalMenu,
                                                  SettingsDefaults::immediatelyPasteFromGlobalMenu),
                                      &objectWillChange_,
                                      booleanWriter(defaults_, SettingsKeys::immediatelyPasteFromGlobalMenu)),
      menubarIcon_(loadMenubarIcon(*defaults_), &objectWillChange_, menubarIconWriter(defaults_)),
      preferencesWindowOpen_(
          loadBoolean(*defaults_, SettingsKeys::preferencesWindowOpen, SettingsDefaults::preferencesWindowOpen),
          &objectWillChange_, booleanWriter(defaults_, SettingsKeys::preferencesWindowOpen)),
      persistSensitiveContent_(
          loadBoolean(*defaults_, SettingsKeys::persistSensitiveContent, SettingsDefaults::persistSensitiveContent),
          &objectWillChange_, booleanWriter(defaults_, SettingsKeys::persistSensitiveContent)),
      cacheSourceFiles_(loadBoolean(*defaults_, SettingsKeys::cacheSourceFiles, SettingsDefaults::cacheSourceFiles),
                        &objectWillChange_, booleanWriter(defaults_, SettingsKeys::cacheSourceFiles)),
      useStandardHistoryMenus_(
          loadBoolean(*defaults_, SettingsKeys::useStandardHistoryMenus, SettingsDefaults::useStandardHistoryMenus),
          &objectWillChange_, booleanWriter(defaults_, SettingsKeys::useStandardHistoryMenus)),
      showContentTypes_(loadBoolean(*defaults_, SettingsKeys::showContentTypes, SettingsDefaults::showContentTypes),
                        &objectWillChange_, booleanWriter(defaults_, SettingsKeys::showContentTypes)) {}

void SettingsStore::addIgnoredApplications(const std::vector<IgnoredApplication>& applications) {
    // Works on a copy, so a caller may even pass the current list itself without the insertion
    // reading from the vector it is growing.
    std::vector<IgnoredApplication> rules = ignoredApplications_.value();
    rules.insert(rules.end(), applications.begin(), applications.end());
    // Assigns even when nothing new was added, so the list is written and observers are told every
    // time.
    ignoredApplications_.set(deduplicatedIgnoredApplications(rules));
}

void SettingsStore::removeIgnoredApplication(std::string_view bundleIdentifier) {
    const std::string id = lowercasedIdentifier(bundleIdentifier);
    std::vector<IgnoredApplication> rules = ignoredApplications_.value();
    // Erases all matches, not just the first, because a directly assigned list can hold repeats.
    std::erase_if(rules, [&](const IgnoredApplication& rule) { return rule.id() == id; });
    ignoredApplications_.set(std::move(rules));
}

void SettingsStore::setIgnoredApplicationCondition(IgnoredApplication::Condition condition,
                                                   std::string_view bundleIdentifier) {
    const std::string id = lowercasedIdentifier(bundleIdentifier);
    std::vector<IgnoredApplication> rules = ignoredApplications_.value();
    const auto found = std::ranges::find_if(rules, [&](const IgnoredApplication& rule) { return rule.id() == id; });
    // Leaves before the assignment, so an unknown identifier causes neither a write nor an
    // announcement.
    if (found == rules.end()) return;
    // Changes only the local copy; observers and the file learn of it through the assignment
    // below.
    found->setCondition(condition);
    ignoredApplications_.set(std::move(rules));
}

// Meant to be applied before assigning, because Setting::set does not limit the property itself:
// -5 gives 1 and 4000 gives 3650.
std::int64_t SettingsStore::clampAgeDays(std::int64_t days) { return HistoryLimits::ageDays.clamped(days); }

std::int64_t SettingsStore::clampStorageMB(std::int64_t megabytes) {
    return HistoryLimits::storageMegabytes.clamped(megabytes);
}

// The writer for the item count has no range, so a number assigned without this is stored
// unclamped and limited only at the next load.
std::int64_t SettingsStore::clamp(std::int64_t itemCount) { return HistoryLimits::itemCount.clamped(itemCount); }

std::int64_t SettingsStore::storageBytes(std::int64_t megabytes) {
    // Clamping before multiplying bounds the product: 0 counts as one megabyte, and even the
    // largest 64-bit input gives 10000 × bytesPerMegabyte.
    return clampStorageMB(megabytes) * bytesPerMegabyte;
}

}  // namespace corvale
