#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvale::wayland {

/// A global object that a compositor advertises: its number, its interface and the highest version
/// it offers. A plain value.
struct WaylandGlobal {
    std::uint32_t name = 0;
    std::string interface;
    std::uint32_t version = 0;

    bool operator==(const WaylandGlobal&) const = default;
};

/// The data-control protocol through which a clipboard manager watches and sets the selections,
/// as a compositor offers it. A plain value.
struct DataControlChoice {
    enum class Protocol {
        /// `ext_data_control_manager_v1`, the standard one.
        ext,
        /// `zwlr_data_control_manager_v1`, of older wlroots compositors and KWin.
        wlr,
    };

    Protocol protocol = Protocol::ext;
    /// The global's number and the version to bind: the compositor's, at most the one this client
    /// speaks.
    std::uint32_t name = 0;
    std::uint32_t version = 0;
    /// The seat whose selections are watched: the first one advertised.
    std::uint32_t seatName = 0;
    std::uint32_t seatVersion = 0;
    /// Whether the primary selection can be watched and set too.
    bool offersPrimarySelection = false;

    bool operator==(const DataControlChoice&) const = default;
};

/// The versions this client speaks.
namespace DataControlVersions {
inline constexpr std::uint32_t ext = 1;
/// Version 2 added the primary selection.
inline constexpr std::uint32_t wlr = 2;
inline constexpr std::uint32_t wlrWithPrimarySelection = 2;
inline constexpr std::uint32_t seat = 1;
}  // namespace DataControlVersions

/// The data-control protocol to use among what a compositor advertises: `ext` when it is offered,
/// else `wlr`, on the first seat; nothing without either or without a seat. A pure rule, usable from
/// any thread.
[[nodiscard]] std::optional<DataControlChoice> chooseDataControl(const std::vector<WaylandGlobal>& globals);

}  // namespace corvale::wayland
