#pragma once

#include <string_view>

namespace corvale {

/// The application identifier: names the serial queues, the loggers' subsystem and the origin marker.
inline constexpr std::string_view applicationIdentifier = "org.corvale.Corvale";

/// The gettext domain of Corvale's catalogues.
inline constexpr std::string_view textDomain = "corvale";

}  // namespace corvale
