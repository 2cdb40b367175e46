/*
 * Turns history entries into the form in which they are listed, and writes that form as
 * tab-separated lines or as a JSON document. Both outputs start from `listedEntry`, which flattens
 * the preview to one line, and a line can be turned back into its entry's id.
 */
#include "CorvaleCore/app/HistoryListing.h"

#include "CorvaleCore/coding/JsonCodec.h"
#include "CorvaleCore/platform/PasteboardMimeTypes.h"
#include "CorvaleCore/runtime/AsciiText.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace corvale {

namespace {

// Bytes from 0x80 up count as text, so UTF-8 sequences pass through whole; hence the unsigned
// parameter.
bool isBlankOrControl(unsigned char c) { return c <= ' ' || c == 0x7F; }

// A blank is only noted and then written before the next visible character, so runs shrink to one
// space and both ends are trimmed: " a\n\n b " becomes "a b".
std::string oneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    bool pendingBlank = false;
    for (const char c : text) {
        if (isBlankOrControl(static_cast<unsigned char>(c))) {
            pendingBlank = !line.empty();
            continue;
        }
        if (pendingBlank) line += ' ';
        pendingBlank = false;
        line += c;
    }
    return line;
}

std::string isoDate(double unixSeconds) {
    // Rounds down also before 1970: -0.5 becomes -1, not 0.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(unixSeconds));
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, length);
}

}  // namespace

ListedEntry listedEntry(const HistoryEntry& entry) {
    ListedEntry listed{.id = entry.id.string(),
                       .kind = std::string(ClipboardItem::rawValue(entry.kind)),
                       .preview = oneLine(entry.preview),
                       .unixDate = entry.date.unixSeconds(),
                       .size = entry.storageBytes,
                       .types = {},
                       .sensitive = entry.isSensitive};
    for (const std::string& type : entry.types) {
        std::string shown = shownTypeName(type);
        // Several stored types can share one shown name; the first keeps its place and later ones
        // are dropped.
        if (std::ranges::find(listed.types, shown) == listed.types.end()) listed.types.push_back(std::move(shown));
    }
    return listed;
}

// A flattened preview holds no tab or line break, so the line splits cleanly at its tabs.
std::string listLine(const ListedEntry& entry) { return entry.id + '\t' + entry.kind + '\t' + entry.preview + '\n'; }

Result<std::string> listJson(const std::vector<ListedEntry>& entries) {
    CodingValue::Array array;
    array.reserve(entries.size());
    for (const ListedEntry& entry : entries) {
        CodingValue::Array types;
        for (const std::string& type : entry.types)
            types.push_back(CodingValue::string(type));
        array.push_back(CodingValue::dictionary({
            {"date", CodingValue::string(isoDate(entry.unixDate))},
            {"id", CodingValue::string(entry.id)},
            {"kind", CodingValue::string(entry.kind)},
            {"preview", CodingValue::string(entry.preview)},
            {"sensitive", CodingValue::boolean(entry.sensitive)},
            {"size", CodingValue::integer(entry.size)},
            {"types", CodingValue::array(std::move(types))},
        }));
    }
    auto text = encodeJson(CodingValue::array(std::move(array)));
    if (!text) return fail(text.error());
    return *std::move(text) + '\n';
}

// Accepts a whole line or a bare id: "42\ttext\thello" and " 42 " both give "42". A blank id gives
// nothing.
std::optional<std::string> idOfListLine(std::string_view line) {
    const std::size_t tab = line.find('\t');
    const std::string_view id = asciiTrimmed(tab == std::string_view::npos ? line : line.substr(0, tab));
    if (id.empty()) return std::nullopt;
    return std::string(id);
}

}  // namespace corvale
