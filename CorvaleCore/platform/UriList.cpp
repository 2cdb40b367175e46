/*
 * Walks the bytes line by line through views, copying only the lines it keeps.
 */
#include "CorvaleCore/platform/UriList.h"

#include "CorvaleCore/runtime/AsciiText.h"

#include <string_view>

namespace corvale {

std::vector<std::string> parseUriList(ByteView data) {
    std::vector<std::string> uris;
    std::string_view rest(reinterpret_cast<const char*>(data.data()), data.size());
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // Without a newline `end` is npos and the remainder is the last line. Trimming also drops
        // the CR of a CRLF.
        const std::string_view line = asciiTrimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        uris.emplace_back(line);
    }
    return uris;
}

}  // namespace corvale
