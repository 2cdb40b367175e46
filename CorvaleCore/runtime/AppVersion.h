#pragma once

#include <string_view>

namespace corvale::AppVersion {

/// Whether `candidate` names a later version than `current`. Versions are decimal numbers separated
/// by dots, compared position by position, a missing position counting as 0 (so "1.2" and "1.2.0"
/// are the same version and "1.10" comes after "1.9"). A string with an empty component, anything
/// but the digits 0 to 9 in a component, or a number beyond 64 bits is unusable: it is never newer,
/// and nothing is newer than it.
[[nodiscard]] bool isNewer(std::string_view candidate, std::string_view current);

/// Whether `version` is usable in a comparison (see `isNewer`).
[[nodiscard]] bool isUsable(std::string_view version);

}  // namespace corvale::AppVersion
