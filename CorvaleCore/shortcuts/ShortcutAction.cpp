/*
 * Gives each shortcut action its stable name and its localised titles. The name lookup runs the
 * naming function over the list of actions, so both directions agree without a second table.
 * Titles go through the localised texts, while names stay the same in every language.
 */
#include "CorvaleCore/shortcuts/ShortcutAction.h"

#include "CorvaleCore/runtime/Localization.h"

namespace corvale {

namespace {

constexpr LocalizedText quickSelectText{"ShortcutActionIntl", "quickSelect", "Open quick select",
                                        "Shortcut action that opens quick select."};
constexpr LocalizedText pastePreviousText{"ShortcutActionIntl", "pastePrevious", "Paste the previous item",
                                          "Shortcut action that pastes the second most recent item."};
constexpr LocalizedText swapLatestText{"ShortcutActionIntl", "swapLatest", "Swap the two newest items",
                                       "Shortcut action that swaps the two newest history entries and places the new "
                                       "first entry on the clipboard."};
const LocalizedTextTable table{&quickSelectText, &pastePreviousText, &swapLatestText};

}  // namespace

std::string_view identifier(ShortcutAction action) {
    // Everything but menu gets the second name, so a third action would need its own branch here
    // and in the title below.
    return action == ShortcutAction::menu ? "menu" : "paste-previous";
}

std::optional<ShortcutAction> shortcutActionNamed(std::string_view name) {
    for (const ShortcutAction action : allShortcutActions) {
        // The comparison is exact: "menu" matches, "Menu" does not.
        if (identifier(action) == name) return action;
    }
    return std::nullopt;
}

std::string title(ShortcutAction action) {
    return localized(action == ShortcutAction::menu ? quickSelectText : pastePreviousText);
}

std::string title(ShortcutAction action, bool immediatePasteEnabled) {
    // Only the paste action depends on the setting; menu keeps its title either way.
    if (action == ShortcutAction::pastePrevious && !immediatePasteEnabled) return localized(swapLatestText);
    return title(action);
}

}  // namespace corvale
