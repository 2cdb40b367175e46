#pragma once

#include "Corvale/look/SystemSymbol.h"
#include "CorvaleCore/runtime/Observable.h"

#include <QString>

#include <array>
#include <memory>

namespace corvale {

/// Which tab of the preferences window is selected. One instance lives for the process (made by the
/// coordinator with `general` selected), so the last selected tab is kept while the window is closed
/// and reopened, and the rest of the application can open the window on a given tab.
///
/// Main thread only.
class PreferencesNavigation final {
public:
    /// The tabs, in the order of the tab bar.
    enum class Tab { general, exclusions, history, storage, shortcuts, permissions };
    static constexpr std::array<Tab, 6> allTabs = {Tab::general, Tab::exclusions, Tab::history,
                                                   Tab::storage, Tab::shortcuts,  Tab::permissions};

    [[nodiscard]] static std::shared_ptr<PreferencesNavigation> make(Tab selected = Tab::general);

    PreferencesNavigation(const PreferencesNavigation&) = delete;
    PreferencesNavigation& operator=(const PreferencesNavigation&) = delete;

    /// Announced before the selection changes.
    [[nodiscard]] WillChangeAnnouncer& objectWillChange() { return objectWillChange_; }
    [[nodiscard]] Observable<Tab>& selectedTab() { return selectedTab_; }
    [[nodiscard]] const Observable<Tab>& selectedTab() const { return selectedTab_; }

    /// The tab's localised title.
    [[nodiscard]] static QString title(Tab tab);
    /// The symbol shown above the tab's title.
    [[nodiscard]] static SystemSymbol icon(Tab tab);

private:
    explicit PreferencesNavigation(Tab selected) : selectedTab_(selected, &objectWillChange_) {}

    WillChangeAnnouncer objectWillChange_;
    Observable<Tab> selectedTab_;
};

}  // namespace corvale
