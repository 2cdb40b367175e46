#pragma once

#include <QColor>
#include <QIcon>

#include <array>
#include <string_view>

namespace corvale {

/// The small symbols that the menus and windows pair with their labels. The raw value is the
/// symbol's name; each maps to a freedesktop icon-theme name, and falls back to a drawing of the
/// project's own where the desktop's theme has no such icon.
enum class SystemSymbol {
    questionmarkCircle,
    magnifyingglass,
    app,
    plus,
    minusCircle,
    clipboard,
    paperclip,
    photo,
    doc,
    textAlignleft,
    exclamationmarkCircleFill,
    infoCircle,
    checkmarkCircleFill,
    nosign,
    gearshape,
    clockArrowCirclepath,
    internaldrive,
    keyboard,
    handRaised,
};

/// Every symbol, in this order.
inline constexpr std::array<SystemSymbol, 19> allSystemSymbols = {
    SystemSymbol::questionmarkCircle,
    SystemSymbol::magnifyingglass,
    SystemSymbol::app,
    SystemSymbol::plus,
    SystemSymbol::minusCircle,
    SystemSymbol::clipboard,
    SystemSymbol::paperclip,
    SystemSymbol::photo,
    SystemSymbol::doc,
    SystemSymbol::textAlignleft,
    SystemSymbol::exclamationmarkCircleFill,
    SystemSymbol::infoCircle,
    SystemSymbol::checkmarkCircleFill,
    SystemSymbol::nosign,
    SystemSymbol::gearshape,
    SystemSymbol::clockArrowCirclepath,
    SystemSymbol::internaldrive,
    SystemSymbol::keyboard,
    SystemSymbol::handRaised,
};

/// The symbol's name ("questionmark.circle", "magnifyingglass", …).
[[nodiscard]] std::string_view rawValue(SystemSymbol symbol);

/// The freedesktop icon-theme name that stands for the symbol ("help-browser", "edit-find", …).
[[nodiscard]] std::string_view themeIconName(SystemSymbol symbol);

/// The project's own drawing of the symbol, shapes only (see TemplateIcon).
[[nodiscard]] QIcon fallbackShape(SystemSymbol symbol);

/// The symbol's shape (see TemplateIcon): the symbolic form of its icon in the desktop's theme
/// ("help-browser-symbolic"), or else the project's drawing. Main thread only, as every use of Qt's
/// icons.
[[nodiscard]] QIcon systemSymbolShape(SystemSymbol symbol);

/// The symbol's shape in `tint`, the colour of the text beside it. Main thread only.
[[nodiscard]] QIcon systemSymbolImage(SystemSymbol symbol, const QColor& tint);

}  // namespace corvale
