/*
 * Gives each symbol two names and makes icons from them. rawValue names the drawing among the
 * program's resources, and themeIconName names the icon to ask the desktop's theme for.
 * systemSymbolShape chooses between the two sources, and systemSymbolImage colours whichever shape
 * it got, so callers need not know where a symbol came from.
 */
#include "Corvale/look/SystemSymbol.h"

#include "Corvale/look/TemplateIcon.h"

#include <QString>

namespace corvale {

namespace {

// Passes the length explicitly, because a string_view need not end in a zero.
QString qString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// These names are also the file names of the drawings: fallbackShape turns "questionmark.circle"
// into ":/assets/symbols/questionmark.circle.svg". Changing a name here means renaming its file
// too. The switch has no default, so a compiler that warns about unhandled enumerators can point
// out a symbol added without a name.
std::string_view rawValue(SystemSymbol symbol) {
    switch (symbol) {
        case SystemSymbol::questionmarkCircle:
            return "questionmark.circle";
        case SystemSymbol::magnifyingglass:
            return "magnifyingglass";
        case SystemSymbol::app:
            return "app";
        case SystemSymbol::plus:
            return "plus";
        case SystemSymbol::minusCircle:
            return "minus.circle";
        case SystemSymbol::clipboard:
            return "clipboard";
        case SystemSymbol::paperclip:
            return "paperclip";
        case SystemSymbol::photo:
            return "photo";
        case SystemSymbol::doc:
            return "doc";
        case SystemSymbol::textAlignleft:
            return "text.alignleft";
        case SystemSymbol::exclamationmarkCircleFill:
            return "exclamationmark.circle.fill";
        case SystemSymbol::infoCircle:
            return "info.circle";
        case SystemSymbol::checkmarkCircleFill:
            return "checkmark.circle.fill";
        case SystemSymbol::nosign:
            return "nosign";
        case SystemSymbol::gearshape:
            return "gearshape";
        case SystemSymbol::clockArrowCirclepath:
            return "clock.arrow.circlepath";
        case SystemSymbol::internaldrive:
            return "internaldrive";
        case SystemSymbol::keyboard:
            return "keyboard";
        case SystemSymbol::handRaised:
            return "hand.raised";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// The names stand here without the "-symbolic" ending, which systemSymbolShape adds before it asks
// the theme. A new symbol needs a case here as well as in rawValue.
std::string_view themeIconName(SystemSymbol symbol) {
    switch (symbol) {
        case SystemSymbol::questionmarkCircle:
            return "help-browser";
        case SystemSymbol::magnifyingglass:
            return "edit-find";
        case SystemSymbol::app:
            return "application-x-executable";
        case SystemSymbol::plus:
            return "list-add";
        case SystemSymbol::minusCircle:
            return "list-remove";
        case SystemSymbol::clipboard:
            return "edit-paste";
        case SystemSymbol::paperclip:
            return "mail-attachment";
        case SystemSymbol::photo:
            return "image-x-generic";
        case SystemSymbol::doc:
            return "text-x-generic";
        case SystemSymbol::textAlignleft:
            return "format-justify-left";
        case SystemSymbol::exclamationmarkCircleFill:
            return "dialog-warning";
        case SystemSymbol::infoCircle:
            return "dialog-information";
        case SystemSymbol::checkmarkCircleFill:
            return "emblem-ok";
        case SystemSymbol::nosign:
            return "process-stop";
        case SystemSymbol::gearshape:
            return "preferences-system";
        case SystemSymbol::clockArrowCirclepath:
            return "document-open-recent";
        case SystemSymbol::internaldrive:
            return "drive-harddisk";
        case SystemSymbol::keyboard:
            return "input-keyboard";
        case SystemSymbol::handRaised:
            return "security-high";
    }
    return {};
}

// Does not consult the theme, so the result is the same on every desktop.
QIcon fallbackShape(SystemSymbol symbol) {
    return QIcon(QStringLiteral(":/assets/symbols/") + qString(rawValue(symbol)) + QStringLiteral(".svg"));
}

QIcon systemSymbolShape(SystemSymbol symbol) {
    // The symbolic form is line art like the project's drawings; a theme's full-colour icon would
    // stand out among them, and the drawing serves instead.
    const QString symbolicName = qString(themeIconName(symbol)) + QStringLiteral("-symbolic");
    // The theme is asked anew at each call, so a changed theme shows in the next icon made. For
    // plus the name is "list-add-symbolic"; if the theme lacks it, the icon is
    // ":/assets/symbols/plus.svg", even where a plain "list-add" exists.
    return QIcon::hasThemeIcon(symbolicName) ? QIcon::fromTheme(symbolicName) : fallbackShape(symbol);
}

// The tint is applied after the choice, so the theme's shape and the project's drawing get the
// same colour.
QIcon systemSymbolImage(SystemSymbol symbol, const QColor& tint) {
    return templateIcon(systemSymbolShape(symbol), tint);
}

}  // namespace corvale
