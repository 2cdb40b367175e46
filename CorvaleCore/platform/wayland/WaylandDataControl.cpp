/*
 * Matches advertised globals by their exact interface name and returns the numbers and versions
 * needed to bind them later. The seat is looked up first, since neither protocol is of use without
 * one.
 */
#include "CorvaleCore/platform/wayland/WaylandDataControl.h"

#include <algorithm>

namespace corvale::wayland {

namespace {

constexpr std::string_view extManager = "ext_data_control_manager_v1";
constexpr std::string_view wlrManager = "zwlr_data_control_manager_v1";
constexpr std::string_view seat = "wl_seat";

// The pointer leads into `globals` and holds only while that vector is unchanged. The first of
// several equal interfaces wins; null means none.
const WaylandGlobal* firstOf(const std::vector<WaylandGlobal>& globals, std::string_view interface) {
    const auto found = std::ranges::find(globals, interface, &WaylandGlobal::interface);
    return found == globals.end() ? nullptr : &*found;
}

}  // namespace

std::optional<DataControlChoice> chooseDataControl(const std::vector<WaylandGlobal>& globals) {
    const WaylandGlobal* seatGlobal = firstOf(globals, seat);
    if (!seatGlobal) return std::nullopt;
    DataControlChoice choice;
    choice.seatName = seatGlobal->name;
    choice.seatVersion = std::min(seatGlobal->version, DataControlVersions::seat);
    if (const WaylandGlobal* ext = firstOf(globals, extManager)) {
        choice.protocol = DataControlChoice::Protocol::ext;
        choice.name = ext->name;
        choice.version = std::min(ext->version, DataControlVersions::ext);
        choice.offersPrimarySelection = true;
        return choice;
    }
    if (const WaylandGlobal* wlr = firstOf(globals, wlrManager)) {
        choice.protocol = DataControlChoice::Protocol::wlr;
        choice.name = wlr->name;
        choice.version = std::min(wlr->version, DataControlVersions::wlr);
        // A compositor at version 1 gives min(1, 2) = 1, below 2, so no primary selection; one at
        // version 5 is capped to 2 and has it.
        choice.offersPrimarySelection = choice.version >= DataControlVersions::wlrWithPrimarySelection;
        return choice;
    }
    return std::nullopt;
}

}  // namespace corvale::wayland
