#pragma once

#include "CorvaleCore/capture/IgnoredApplication.h"
#include "CorvaleCore/model/DataUnits.h"
#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/settings/MenubarIcon.h"
#include "CorvaleCore/settings/PreferencesFile.h"
#include "CorvaleCore/settings/Setting.h"
#include "CorvaleCore/shortcuts/HotKey.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace corvale {

/// The keys of the settings in the preferences; literal and case-sensitive.
namespace SettingsKeys {
inline constexpr std::string_view ignoredApplications = "ignoredApplications";
inline constexpr std::string_view historyAgeLimitEnabled = "historyAgeLimitEnabled";
inline constexpr std::string_view maxHistoryAgeDays = "maxHistoryAgeDays";
inline constexpr std::string_view maxHistoryItems = "maxHistoryItems";
inline constexpr std::string_view maxHistoryStorageMB = "maxHistoryStorageMB";
inline constexpr std::string_view automaticallyCheckForUpdates = "automaticallyCheckForUpdates";
inline constexpr std::string_view launchAtLogin = "launchAtLogin";
inline constexpr std::string_view menuHotKey = "menuHotKey";
inline constexpr std::string_view pasteHotKey = "pasteHotKey";
inline constexpr std::string_view immediatelyPasteFromGlobalMenu = "immediatelyPasteFromGlobalMenu";
inline constexpr std::string_view menubarIcon = "menubarIcon";
inline constexpr std::string_view preferencesWindowOpen = "preferencesWindowOpen";
inline constexpr std::string_view persistSensitiveContent = "persistSensitiveContent";
inline constexpr std::string_view cacheSourceFiles = "cacheSourceFiles";
inline constexpr std::string_view useStandardHistoryMenus = "useStandardHistoryMenus";
inline constexpr std::string_view showContentTypes = "showContentTypes";
}  // namespace SettingsKeys

/// Every user setting, loaded once from the preferences and kept as observable properties; each
/// assignment is written back at once. Stored forms, defaults (`SettingsDefaults`) and the reading of
/// damaged values:
///
/// - Booleans: absent gives the default; any other value counts by its Boolean reading
///   (`PreferencesFile::booleanReading`), except for "automaticallyCheckForUpdates" and
///   "launchAtLogin", which must hold a Boolean.
/// - "maxHistoryAgeDays", "maxHistoryItems", "maxHistoryStorageMB": integers; absent or not an
///   integer gives the default, then the value is clamped into its range (`HistoryLimits`).
/// - "menuHotKey", "pasteHotKey": binary data holding a hot key's JSON record; absent or undecodable
///   gives the default. The key is not validated here.
/// - "ignoredApplications": binary data holding the JSON list of rules; absent or undecodable gives
///   the empty list; then blank and repeated identifiers are dropped
///   (`deduplicatedIgnoredApplications`).
/// - "menubarIcon": the icon's raw value; absent or unknown gives `clipboard`.
///
/// Writing stores Booleans, integers and the icon's raw value as such, hot keys and the rule list as
/// binary data of their JSON; "maxHistoryAgeDays" and "maxHistoryStorageMB" are written clamped
/// (callers clamp every number before assigning, with the functions below). A value whose encoding
/// fails is not written, and the preferences keep the previous one.
///
/// Main thread only: observers are called on the assigning thread, synchronously.
class SettingsStore final {
public:
    /// The settings of `defaults`, loaded now. Never fails.
    [[nodiscard]] static std::shared_ptr<SettingsStore> make(std::shared_ptr<PreferencesFile> defaults);

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    [[nodiscard]] const std::shared_ptr<PreferencesFile>& defaults() const { return defaults_; }

    /// Announced before any setting changes.
    [[nodiscard]] WillChangeAnnouncer& objectWillChange() { return objectWillChange_; }

    /// Assigning the list directly does not de-duplicate it.
    [[nodiscard]] Setting<std::vector<IgnoredApplication>>& ignoredApplications() { return ignoredApplications_; }
    [[nodiscard]] Setting<bool>& historyAgeLimitEnabled() { return historyAgeLimitEnabled_; }
    [[nodiscard]] Setting<std::int64_t>& maxHistoryAgeDays() { return maxHistoryAgeDays_; }
    [[nodiscard]] Setting<std::int64_t>& maxHistoryItems() { return maxHistoryItems_; }
    [[nodiscard]] Setting<std::int64_t>& maxHistoryStorageMB() { return maxHistoryStorageMB_; }
    [[nodiscard]] Setting<bool>& automaticallyCheckForUpdates() { return automaticallyCheckForUpdates_; }
    [[nodiscard]] Setting<bool>& launchAtLogin() { return launchAtLogin_; }
    [[nodiscard]] Setting<HotKey>& menuHotKey() { return menuHotKey_; }
    [[nodiscard]] Setting<HotKey>& pasteHotKey() { return pasteHotKey_; }
    [[nodiscard]] Setting<bool>& immediatelyPasteFromGlobalMenu() { return immediatelyPasteFromGlobalMenu_; }
    [[nodiscard]] Setting<MenubarIcon>& menubarIcon() { return menubarIcon_; }
    [[nodiscard]] Setting<bool>& preferencesWindowOpen() { return preferencesWindowOpen_; }
    [[nodiscard]] Setting<bool>& persistSensitiveContent() { return persistSensitiveContent_; }
    [[nodiscard]] Setting<bool>& cacheSourceFiles() { return cacheSourceFiles_; }
    [[nodiscard]] Setting<bool>& useStandardHistoryMenus() { return useStandardHistoryMenus_; }
    [[nodiscard]] Setting<bool>& showContentTypes() { return showContentTypes_; }

    /// Appends `applications` to the rules, drops blank and repeated identifiers, and assigns.
    void addIgnoredApplications(const std::vector<IgnoredApplication>& applications);

    /// Removes every rule whose identifier equals `bundleIdentifier` when both are lower-cased, and
    /// assigns the list (also when nothing was removed).
    void removeIgnoredApplication(std::string_view bundleIdentifier);

    /// Gives the first rule whose identifier equals `bundleIdentifier` when both are lower-cased the
    /// condition `condition`, and assigns the list; does nothing when no rule matches.
    void setIgnoredApplicationCondition(IgnoredApplication::Condition condition, std::string_view bundleIdentifier);

    /// Waits until every assignment so far is saved; before a restart.
    void flush() { defaults_->flush(); }

    /// `days` clamped into 1…3650.
    [[nodiscard]] static std::int64_t clampAgeDays(std::int64_t days);
    /// `megabytes` clamped into 1…10000.
    [[nodiscard]] static std::int64_t clampStorageMB(std::int64_t megabytes);
    /// `itemCount` clamped into 1…10000.
    [[nodiscard]] static std::int64_t clamp(std::int64_t itemCount);
    static constexpr std::int64_t bytesPerMegabyte = DataUnits::bytesPerMegabyte;
    /// The storage budget in bytes for `megabytes`, clamped first.
    [[nodiscard]] static std::int64_t storageBytes(std::int64_t megabytes);

private:
    explicit SettingsStore(std::shared_ptr<PreferencesFile> defaults);

    const std::shared_ptr<PreferencesFile> defaults_;
    WillChangeAnnouncer objectWillChange_;
    Setting<std::vector<IgnoredApplication>> ignoredApplications_;
    Setting<bool> historyAgeLimitEnabled_;
    Setting<std::int64_t> maxHistoryAgeDays_;
    Setting<std::int64_t> maxHistoryItems_;
    Setting<std::int64_t> maxHistoryStorageMB_;
    Setting<bool> automaticallyCheckForUpdates_;
    Setting<bool> launchAtLogin_;
    Setting<HotKey> menuHotKey_;
    Setting<HotKey> pasteHotKey_;
    Setting<bool> immediatelyPasteFromGlobalMenu_;
    Setting<MenubarIcon> menubarIcon_;
    Setting<bool> preferencesWindowOpen_;
    Setting<bool> persistSensitiveContent_;
    Setting<bool> cacheSourceFiles_;
    Setting<bool> useStandardHistoryMenus_;
    Setting<bool> showContentTypes_;
};

}  // namespace corvale
