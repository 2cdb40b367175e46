#include "CorvaleCore/platform/DesktopReservedShortcuts.h"

#include <array>
#include <cstdint>

namespace corvale {

namespace {

using namespace KeyCodes;
constexpr std::array<std::uint16_t, 4> arrows = {leftArrow, rightArrow, downArrow, upArrow};
constexpr std::uint16_t f1 = functionKeys[0];
constexpr std::uint16_t f2 = functionKeys[1];
constexpr std::uint16_t f4 = functionKeys[3];
constexpr std::uint16_t f7 = functionKeys[6];
constexpr std::uint16_t f8 = functionKeys[7];
constexpr std::uint16_t f10 = functionKeys[9];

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
