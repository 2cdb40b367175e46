/*
 * Ties each icon to its stored key, its localised title and its artwork through one constant
 * table, which the public functions search by icon or by key. The title's localisation key doubles
 * as the raw value in the settings, so renaming a key would make choices saved under the old one
 * unrecognisable.
 */
#include "CorvaleCore/settings/MenubarIcon.h"

#include "CorvaleCore/runtime/Localization.h"

namespace corvale {

namespace {

struct IconDefinition {
    MenubarIcon icon;
    LocalizedText title;
    std::string_view artwork;  // empty for none
};

// The first row is also the fallback of `definition`, so its place matters.
constexpr std::array<IconDefinition, 9> definitions{{
    {MenubarIcon::clipboard,
     {"MenubarIconIntl", "clipboard", "Clipboard", "MenubarIcon: clipboard."},
     "Menubar-01-clipboard"},
    {MenubarIcon::clipboardStack,
     {"MenubarIconIntl", "clipboardStack", "Clipboard stack", "MenubarIcon: clipboardStack."},
     "Menubar-02-clipboard-stack"},
    {MenubarIcon::copy, {"MenubarIconIntl", "copy", "Copy", "MenubarIcon: copy."}, "Menubar-03-copy"},
    {MenubarIcon::history, {"MenubarIconIntl", "history", "History", "MenubarIcon: history."}, "Menubar-04-history"},
    {MenubarIcon::library, {"MenubarIconIntl", "library", "Library", "MenubarIcon: library."}, "Menubar-05-library"},
    {MenubarIcon::recentClips,
     {"MenubarIconIntl", "recentClips", "Recent clips", "MenubarIcon: recentClips."},
     "Menubar-06-recent-clips"},
    {MenubarIcon::checklist,
     {"MenubarIconIntl", "checklist", "Checklist", "MenubarIcon: checklist."},
     "Menubar-07-checklist"},
    {MenubarIcon::tray, {"MenubarIconIntl", "tray", "Tray", "MenubarIcon: tray."}, "Menubar-08-clipboard-tray"},
    {MenubarIcon::paperclip, {"MenubarIconIntl", "paperclip", "Paperclip", "MenubarIcon: paperclip."}, {}},
}};
// Written out by hand: a new row above needs its pointer here too.
const LocalizedTextTable table{&definitions[0].title, &definitions[1].title, &definitions[2].title,
                               &definitions[3].title, &definitions[4].title, &definitions[5].title,
                               &definitions[6].title, &definitions[7].title, &definitions[8].title};

const IconDefinition& definition(MenubarIcon icon) {
    for (const IconDefinition& candidate : definitions) {
        if (candidate.icon == icon) return candidate;
    }
    // Reached only for a value without a row, such as a number cast to the enum; it is then
    // treated as the clipboard icon.
    return definitions.front();
}

}  // namespace

std::string_view rawValue(MenubarIcon icon) { return definition(icon).title.key; }

std::optional<MenubarIcon> menubarIconFromRawValue(std::string_view rawValue) {
    for (const IconDefinition& candidate : definitions) {
        // An exact comparison: "clipboardStack" is found, "ClipboardStack" is not.
        if (candidate.title.key == rawValue) return candidate.icon;
    }
    return std::nullopt;
}

std::string title(MenubarIcon icon) { return localized(definition(icon).title); }

std::optional<std::string_view> artworkName(MenubarIcon icon) {
    const std::string_view artwork = definition(icon).artwork;
    // Turns the table's empty name into nothing, so that callers never receive an empty string as
    // a name.
    if (artwork.empty()) return std::nullopt;
    return artwork;
}

}  // namespace corvale
