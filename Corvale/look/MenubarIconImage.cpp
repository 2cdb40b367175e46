#include "Corvale/look/MenubarIconImage.h"

#include "Corvale/look/ImageAsset.h"
#include "Corvale/look/SystemSymbol.h"
#include "CorvaleCore/runtime/Localization.h"

namespace corvale {

namespace {

constexpr LocalizedText clipboardHistoryText{"MenubarIconIntl", "clipboardHistory", "Clipboard history",
                                             "MenubarIconImage: clipboardHistory."};
const LocalizedTextTable texts{&clipboardHistoryText};

/// Whether the icon draws anything: an artwork whose file is missing or unreadable draws nothing.
bool draws(const QIcon& icon) { return !icon.isNull() && !icon.pixmap(QSize(18, 18)).isNull(); }

}  // namespace

MenubarIconImage menubarIconImage(MenubarIcon icon) {
    QIcon shape = image(icon);
    if (!draws(shape)) {
        shape = systemSymbolShape(icon == MenubarIcon::paperclip ? SystemSymbol::paperclip : SystemSymbol::clipboard);
    }
    return {shape, QString::fromStdString(localized(clipboardHistoryText))};
}

}  // namespace corvale
