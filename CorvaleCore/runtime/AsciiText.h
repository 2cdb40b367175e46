#pragma once

#include <string>
#include <string_view>

namespace corvale {

/// `text` with the ASCII letters A–Z lowered and every other byte kept, whatever the locale: for
/// protocol names (URL schemes, MIME types, hosts) and identifiers compared without regard to case.
[[nodiscard]] inline std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

}  // namespace corvale
