/*
 * Turns file URL text into a decoded absolute path and back. Parsing checks the raw text, the
 * scheme, the authority and the leading slash, then decodes the path and hands it to fromPath(),
 * which holds the final rule: a path begins with "/" and has no NUL byte. The stored path keeps
 * its trailing slash, since that marks a folder; the accessors for the path and its components
 * strip it from a view each time.
 */
#include "CorvaleCore/model/FileUrl.h"

#include "CorvaleCore/runtime/AsciiText.h"
#include "CorvaleCore/runtime/Hex.h"

#include <algorithm>

namespace corvale {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

/// Characters written as they are in a path: unreserved characters, "/" and the sub-delimiters,
/// ":" and "@" that a path segment may hold.
bool isPathCharacter(char c) {
    if (isAsciiLetter(c) || isAsciiDigit(c)) return true;
    return std::string_view("-._~/!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (c != '%') {
            decoded.push_back(c);
            continue;
        }
        // Two digits must follow: in "bad%2" only one is left, so the whole text is refused.
        if (index + 2 >= text.size()) return std::nullopt;
        const auto high = hexDigitValue(text[index + 1]);
        const auto low = hexDigitValue(text[index + 2]);
        if (!high || !low) return std::nullopt;
        // For %C3 this is 12 * 16 + 3 = 195, one byte of a UTF-8 sequence; the decoded bytes are
        // not checked as UTF-8.
        decoded.push_back(static_cast<char>(*high * 16 + *low));
        index += 2;
    }
    return decoded;
}

bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !isAsciiLetter(scheme.front())) return false;
    return std::all_of(scheme.begin(), scheme.end(),
                       [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.'; });
}

/// The path without a trailing "/", except for the root folder.
std::string_view withoutTrailingSlash(std::string_view path) {
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

std::optional<FileUrl> FileUrl::parse(std::string_view text) {
    // Spaces and control characters never stand unescaped in a URL.
    if (std::any_of(text.begin(), text.end(), [](char c) {
            // Without the cast a signed char makes bytes from 0x80 up negative, and unescaped
            // UTF-8 such as "é" would be refused as control characters.
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7F;
        })) {
        return std::nullopt;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
    if (!isValidScheme(scheme) || asciiLowercased(scheme) != "file") return std::nullopt;

    std::string_view rest = text.substr(colon + 1);
    // Cut before decoding, so an escaped %3F stays part of the path while a bare "?" ends it.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t pathStart = rest.find('/');
        const std::string_view authority = rest.substr(0, pathStart);
        if (!authority.empty() && asciiLowercased(authority) != "localhost") return std::nullopt;
        rest = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    }
    if (!rest.starts_with('/')) return std::nullopt;
    auto path = percentDecoded(rest);
    if (!path) return std::nullopt;
    // An escaped %00 passes the decoding and is refused here as a NUL byte.
    return fromPath(*path);
}

std::optional<FileUrl> FileUrl::fromPath(std::string_view path) {
    if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return std::nullopt;
    return FileUrl(std::string(path));
}

std::string FileUrl::absoluteString() const {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string text = "file://";
    text.reserve(text.size() + path_.size());
    for (const char c : path_) {
        if (isPathCharacter(c)) {
            text.push_back(c);
        } else {
            // Unsigned, so that the shift gives an index from 0 to 15: 0xC3 splits into 12 and 3
            // and is written %C3.
            const auto byte = static_cast<unsigned char>(c);
            text.push_back('%');
            text.push_back(hexDigits[byte >> 4]);
            text.push_back(hexDigits[byte & 0x0F]);
        }
    }
    return text;
}

std::string FileUrl::path() const { return std::string(withoutTrailingSlash(path_)); }

std::string FileUrl::lastPathComponent() const {
    const std::string_view path = withoutTrailingSlash(path_);
    if (path == "/") return "/";
    return std::string(path.substr(path.rfind('/') + 1));
}

std::string FileUrl::parentPath() const {
    const std::string_view path = withoutTrailingSlash(path_);
    const std::size_t lastSlash = path.rfind('/');
    // For "/a" the last slash is the root itself, and cutting there would leave an empty path.
    if (lastSlash == 0 || lastSlash == std::string_view::npos) return "/";
    return std::string(path.substr(0, lastSlash));
}

}  // namespace corvale
