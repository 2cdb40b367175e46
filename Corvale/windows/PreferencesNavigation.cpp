/*
 * Maps a tab to its title and its symbol, and creates the shared object that holds the selected
 * tab. Both mappings are static and read nothing from that object. PreferencesTabBar labels its
 * buttons from them and uses the object for the selection alone.
 */
#include "Corvale/windows/PreferencesNavigation.h"

#include "Corvale/windows/PreferencesStyle.h"
#include "Corvale/windows/PreferencesTexts.h"

namespace corvale {

std::shared_ptr<PreferencesNavigation> PreferencesNavigation::make(Tab selected) {
    // The constructor is private, out of reach of std::make_shared, so the object is created with
    // new.
    return std::shared_ptr<PreferencesNavigation>(new PreferencesNavigation(selected));
}

QString PreferencesNavigation::title(Tab tab) {
    namespace Texts = PreferencesNavigationTexts;
    switch (tab) {
        case Tab::general:
            return PreferencesStyle::text(Texts::general);
        case Tab::exclusions:
            return PreferencesStyle::text(Texts::exclusions);
        case Tab::history:
            return PreferencesStyle::text(Texts::history);
        case Tab::storage:
            return PreferencesStyle::text(Texts::storage);
        case Tab::shortcuts:
            return PreferencesStyle::text(Texts::shortcuts);
        case Tab::permissions:
            return PreferencesStyle::text(Texts::permissions);
    }
    // Reached only by a value outside the enumerators. A new tab needs a case in both switches and
    // an entry in allTabs.
    return {};
}

SystemSymbol PreferencesNavigation::icon(Tab tab) {
    switch (tab) {
        case Tab::general:
            return SystemSymbol::gearshape;
        case Tab::exclusions:
            return SystemSymbol::nosign;
        case Tab::history:
            return SystemSymbol::clockArrowCirclepath;
        case Tab::storage:
            return SystemSymbol::internaldrive;
        case Tab::shortcuts:
            return SystemSymbol::keyboard;
        case Tab::permissions:
            return SystemSymbol::handRaised;
    }
    return SystemSymbol::gearshape;
}

}  // namespace corvale
