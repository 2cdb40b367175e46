#include "CorvaleCore/settings/MenubarIcon.h"

#include "CorvaleCore/runtime/Localization.h"

namespace corvale {

namespace {

struct IconDefinition {
    MenubarIcon icon;
    LocalizedText title;
};

constexpr std::array<IconDefinition, 9> definitions{{
    {MenubarIcon::clipboard, {"MenubarIconIntl", "clipboard", "Clipboard", "MenubarIcon: clipboard."}},
    {MenubarIcon::clipboardStack,
     {"MenubarIconIntl", "clipboardStack", "Clipboard stack", "MenubarIcon: clipboardStack."}},
    {MenubarIcon::copy, {"MenubarIconIntl", "copy", "Copy", "MenubarIcon: copy."}},
    {MenubarIcon::history, {"MenubarIconIntl", "history", "History", "MenubarIcon: history."}},
    {MenubarIcon::library, {"MenubarIconIntl", "library", "Library", "MenubarIcon: library."}},
    {MenubarIcon::recentClips, {"MenubarIconIntl", "recentClips", "Recent clips", "MenubarIcon: recentClips."}},
    {MenubarIcon::checklist, {"MenubarIconIntl", "checklist", "Checklist", "MenubarIcon: checklist."}},
    {MenubarIcon::tray, {"MenubarIconIntl", "tray", "Tray", "MenubarIcon: tray."}},
    {MenubarIcon::paperclip, {"MenubarIconIntl", "paperclip", "Paperclip", "MenubarIcon: paperclip."}},
}};
const LocalizedTextTable table{&definitions[0].title, &definitions[1].title, &definitions[2].title,
                               &definitions[3].title, &definitions[4].title, &definitions[5].title,
                               &definitions[6].title, &definitions[7].title, &definitions[8].title};

const IconDefinition& definition(MenubarIcon icon) {
    for (const IconDefinition& candidate : definitions) {
        if (candidate.icon == icon) return candidate;
    }
    return definitions.front();
}

}  // namespace

std::string_view rawValue(MenubarIcon icon) { return definition(icon).title.key; }

std::optional<MenubarIcon> menubarIconFromRawValue(std::string_view rawValue) {
    for (const IconDefinition& candidate : definitions) {
        if (candidate.title.key == rawValue) return candidate.icon;
    }
    return std::nullopt;
}

std::string title(MenubarIcon icon) { return localized(definition(icon).title); }

}  // namespace corvale
