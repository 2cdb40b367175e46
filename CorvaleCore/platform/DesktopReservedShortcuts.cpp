#include "CorvaleCore/platform/DesktopReservedShortcuts.h"

#include <array>
#include <cstdint>

namespace corvale {

namespace {

// Key positions in the numbering of stored shortcuts.
constexpr std::uint16_t keyD = 2;
constexpr std::uint16_t keyT = 17;
constexpr std::uint16_t keyL = 37;
constexpr std::uint16_t tab = 48;
constexpr std::uint16_t space = 49;
constexpr std::uint16_t backspace = 51;
constexpr std::uint16_t forwardDelete = 117;
constexpr std::array<std::uint16_t, 4> arrows = {123, 124, 125, 126};
constexpr std::array<std::uint16_t, 12> functionKeys = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
constexpr std::uint16_t f1 = 122;
constexpr std::uint16_t f2 = 120;
constexpr std::uint16_t f4 = 118;
constexpr std::uint16_t f7 = 98;
constexpr std::uint16_t f8 = 100;
constexpr std::uint16_t f10 = 109;

constexpr std::uint32_t super = KeyCombinationModifier::command;
constexpr std::uint32_t alt = KeyCombinationModifier::option;
constexpr std::uint32_t control = KeyCombinationModifier::control;
constexpr std::uint32_t shift = KeyCombinationModifier::shift;

std::vector<KeyCombination> makeReservedCombinations() {
    std::vector<KeyCombination> reserved;
    // The X server: Control+Alt+F1…F12 switch to a virtual terminal, Control+Alt+Backspace ends the
    // server where that is enabled.
    for (const std::uint16_t key : functionKeys)
        reserved.push_back({key, control | alt});
    reserved.push_back({backspace, control | alt});
    // Log out, lock the screen, open a terminal.
    reserved.push_back({forwardDelete, control | alt});
    reserved.push_back({keyL, super});
    reserved.push_back({keyL, control | alt});
    reserved.push_back({keyT, control | alt});
    // Switch windows and applications, forwards and backwards.
    for (const std::uint32_t switcher : {alt, super}) {
        reserved.push_back({tab, switcher});
        reserved.push_back({tab, switcher | shift});
    }
    // Window menu, application menu, run dialog, close, move, resize, maximise.
    reserved.push_back({space, alt});
    for (const std::uint16_t key : {f1, f2, f4, f7, f8, f10})
        reserved.push_back({key, alt});
    // Switch workspaces and move windows to them; tile windows.
    for (const std::uint16_t arrow : arrows) {
        reserved.push_back({arrow, control | alt});
        reserved.push_back({arrow, control | alt | shift});
        reserved.push_back({arrow, super});
    }
    // Switch the input source; show the desktop.
    reserved.push_back({space, super});
    reserved.push_back({space, super | shift});
    reserved.push_back({keyD, super});
    return reserved;
}

}  // namespace

const std::vector<KeyCombination>& desktopReservedCombinations() {
    static const std::vector<KeyCombination> reserved = makeReservedCombinations();
    return reserved;
}

}  // namespace corvale
