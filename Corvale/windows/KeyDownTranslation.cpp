/*
 * Translates a Qt key press into the event type of the shortcut recorder. Presses of modifier keys
 * alone drop out first; then the key's position is sought by its native code and, failing that, by
 * its Qt name in a fixed table. Only a key with a position gets its modifiers and text translated.
 * The functions keep no state between presses.
 */
#include "Corvale/windows/KeyDownTranslation.h"

#include "CorvaleCore/platform/GlobalShortcuts.h"
#include "CorvaleCore/platform/KeyboardKeyPositions.h"

#include <QKeyEvent>

#include <array>
#include <utility>

namespace corvale {

namespace {

/// The positions of the keys Qt names, as a US layout places them.
constexpr auto keyPositions = std::to_array<std::pair<int, std::uint16_t>>({
    {Qt::Key_A, 0},
    {Qt::Key_S, 1},
    {Qt::Key_D, 2},
    {Qt::Key_F, 3},
    {Qt::Key_H, 4},
    {Qt::Key_G, 5},
    {Qt::Key_Z, 6},
    {Qt::Key_X, 7},
    {Qt::Key_C, 8},
    {Qt::Key_V, 9},
    {Qt::Key_B, 11},
    {Qt::Key_Q, 12},
    {Qt::Key_W, 13},
    {Qt::Key_E, 14},
    {Qt::Key_R, 15},
    {Qt::Key_Y, 16},
    {Qt::Key_T, 17},
    {Qt::Key_1, 18},
    {Qt::Key_2, 19},
    {Qt::Key_3, 20},
    {Qt::Key_4, 21},
    {Qt::Key_6, 22},
    {Qt::Key_5, 23},
    {Qt::Key_Equal, 24},
    {Qt::Key_9, 25},
    {Qt::Key_7, 26},
    {Qt::Key_Minus, 27},
    {Qt::Key_8, 28},
    {Qt::Key_0, 29},
    {Qt::Key_BracketRight, 30},
    {Qt::Key_O, 31},
    {Qt::Key_U, 32},
    {Qt::Key_BracketLeft, 33},
    {Qt::Key_I, 34},
    {Qt::Key_P, 35},
    {Qt::Key_Return, KeyCodes::returnKey},
    {Qt::Key_L, 37},
    {Qt::Key_J, 38},
    {Qt::Key_Apostrophe, 39},
    {Qt::Key_K, 40},
    {Qt::Key_Semicolon, 41},
    {Qt::Key_Backslash, 42},
    {Qt::Key_Comma, 43},
    {Qt::Key_Slash, 44},
    {Qt::Key_N, 45},
    {Qt::Key_M, 46},
    {Qt::Key_Period, 47},
    {Qt::Key_Tab, KeyCodes::tab},
    {Qt::Key_Backtab, KeyCodes::tab},
    {Qt::Key_Space, KeyCodes::space},
    {Qt::Key_QuoteLeft, 50},
    {Qt::Key_Backspace, KeyCodes::backspace},
    {Qt::Key_Escape, KeyCodes::escape},
    {Qt::Key_Enter, 76},
    {Qt::Key_F1, KeyCodes::functionKeys[0]},
    {Qt::Key_F2, KeyCodes::functionKeys[1]},
    {Qt::Key_F3, KeyCodes::functionKeys[2]},
    {Qt::Key_F4, KeyCodes::functionKeys[3]},
    {Qt::Key_F5, KeyCodes::functionKeys[4]},
    {Qt::Key_F6, KeyCodes::functionKeys[5]},
    {Qt::Key_F7, KeyCodes::functionKeys[6]},
    {Qt::Key_F8, KeyCodes::functionKeys[7]},
    {Qt::Key_F9, KeyCodes::functionKeys[8]},
    {Qt::Key_F10, KeyCodes::functionKeys[9]},
    {Qt::Key_F11, KeyCodes::functionKeys[10]},
    {Qt::Key_F12, KeyCodes::functionKeys[11]},
    {Qt::Key_Insert, KeyCodes::insert},
    {Qt::Key_Home, KeyCodes::home},
    {Qt::Key_PageUp, KeyCodes::pageUp},
    {Qt::Key_Delete, KeyCodes::forwardDelete},
    {Qt::Key_End, KeyCodes::end},
    {Qt::Key_PageDown, KeyCodes::pageDown},
    {Qt::Key_Left, KeyCodes::leftArrow},
    {Qt::Key_Right, KeyCodes::rightArrow},
    {Qt::Key_Down, KeyCodes::downArrow},
    {Qt::Key_Up, KeyCodes::upArrow},
});

// A modifier missing here would go on to the position lookup and could be taken for the main key
// of a shortcut.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_Mode_switch:
            return true;
        default:
            return false;
    }
}

// Scans the table from the start. Several Qt keys may share a position: Qt reports Shift+Tab as
// Key_Backtab, which therefore maps to the Tab key. A key outside the table, such as F13, gives
// nothing.
std::optional<std::uint16_t> positionOfQtKey(int key) {
    for (const auto& [qtKey, position] : keyPositions) {
        if (qtKey == key) return position;
    }
    return std::nullopt;
}

// Combines one flag for each held modifier, so Control with Shift yields both bits. Other Qt
// modifiers, such as KeypadModifier, set no flag.
std::uint64_t modifierFlags(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::MetaModifier) flags |= HotKey::eventFlag(HotKey::Modifier::command);
    if (modifiers & Qt::AltModifier) flags |= HotKey::eventFlag(HotKey::Modifier::option);
    if (modifiers & Qt::ControlModifier) flags |= HotKey::eventFlag(HotKey::Modifier::control);
    if (modifiers & Qt::ShiftModifier) flags |= HotKey::eventFlag(HotKey::Modifier::shift);
    return flags;
}

/// What the key types without modifiers: Qt names printable keys by their upper-case character.
std::optional<std::string> unmodifiedCharacters(const QKeyEvent& event) {
    const int key = event.key();
    // Key_A is 0x41 and becomes "a", with or without Shift. Named keys such as Key_Escape have
    // values above 0xffff and fall through, which also keeps the value within a single QChar.
    if (key >= 0x20 && key <= 0xffff && QChar(key).isPrint()) return QString(QChar(key)).toLower().toStdString();
    const QString typed = event.text();
    // Control characters are rejected here: Return types a carriage return, which is not
    // printable, so it has no text.
    if (!typed.isEmpty() && typed.at(0).isPrint()) return typed.toLower().toStdString();
    return std::nullopt;
}

}  // namespace

std::optional<KeyDownEvent> keyDownEvent(const QKeyEvent& event) {
    // Must precede the lookup, since a modifier key can have a native code with a position too.
    if (isModifierKey(event.key())) return std::nullopt;
    std::optional<std::uint16_t> position = keyPositionForNativeKeyCode(event.nativeScanCode());
    // Tests whether a position was found, not its value: 0 is valid and belongs to Key_A. The
    // native result wins because the table assumes a US layout.
    if (!position) position = positionOfQtKey(event.key());
    if (!position) return std::nullopt;
    return KeyDownEvent{
        .keyCode = *position,
        .modifierFlags = modifierFlags(event.modifiers()),
        .charactersIgnoringModifiers = unmodifiedCharacters(event),
        .isRepeat = event.isAutoRepeat(),
    };
}

}  // namespace corvale
