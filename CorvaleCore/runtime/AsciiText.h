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

/// `text` without the ASCII white space (space, tab, newline, carriage return, vertical tab, form
/// feed) at both ends, whatever the locale: for lines and fields of protocols and of text formats.
[[nodiscard]] inline std::string_view asciiTrimmed(std::string_view text) {
    constexpr std::string_view whitespace = " \t\n\r\v\f";
    const std::size_t first = text.find_first_not_of(whitespace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

}  // namespace corvale
