#include "Corvale/status/MenubarIconImage.h"

#include "Corvale/status/ImageAsset.h"
#include "Corvale/status/SystemSymbol.h"
#include "CorvaleCore/runtime/Localization.h"

#include <optional>

namespace corvale {

namespace {

constexpr LocalizedText clipboardHistoryText{"MenubarIconIntl", "clipboardHistory", "Clipboard history",
                                             "MenubarIconImage: clipboardHistory."};
const LocalizedTextTable texts{&clipboardHistoryText};

std::optional<ImageAsset> assetOf(MenubarIcon icon) {
    switch (icon) {
        case MenubarIcon::clipboard:
            return ImageAsset::menubarClipboard;
        case MenubarIcon::clipboardStack:
            return ImageAsset::menubarClipboardStack;
        case MenubarIcon::copy:
            return ImageAsset::menubarCopy;
        case MenubarIcon::history:
            return ImageAsset::menubarHistory;
        case MenubarIcon::library:
            return ImageAsset::menubarLibrary;
        case MenubarIcon::recentClips:
            return ImageAsset::menubarRecentClips;
        case MenubarIcon::checklist:
            return ImageAsset::menubarChecklist;
        case MenubarIcon::tray:
            return ImageAsset::menubarClipboardTray;
        case MenubarIcon::paperclip:
            return std::nullopt;
    }
    return std::nullopt;
}

/// Whether the icon draws anything: an artwork whose file is missing or unreadable draws nothing.
bool draws(const QIcon& icon) { return !icon.isNull() && !icon.pixmap(QSize(18, 18)).isNull(); }

}  // namespace

MenubarIconImage menubarIconImage(MenubarIcon icon) {
    QIcon shape;
    if (const auto asset = assetOf(icon)) shape = image(*asset);
    if (!draws(shape)) {
        shape = systemSymbolShape(icon == MenubarIcon::paperclip ? SystemSymbol::paperclip : SystemSymbol::clipboard);
    }
    return {shape, QString::fromStdString(localized(clipboardHistoryText))};
}

}  // namespace corvale
