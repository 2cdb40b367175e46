/*
 * Turns icon theme names into an ordered list of themes to search, each with its folders and
 * parsed index, and ranks a theme's directories for a wanted pixel size. `iconThemeChain` reads
 * the files and follows the inherited names that `parseIconThemeIndex` extracts, while
 * `directoriesFittingSide` works on parsed directories without touching the disk.
 */
#include "CorvaleCore/platform/xdg/IconTheme.h"

#include "CorvaleCore/platform/xdg/DesktopEntry.h"
#include "CorvaleCore/runtime/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <ranges>
#include <set>

namespace corvale {
namespace {

constexpr std::string_view mainGroup = "Icon Theme";

/// The group's keys, the first of repeated ones.
using Group = std::map<std::string, std::string, std::less<>>;

// Blank items vanish: `a, ,b,` gives `a` and `b`.
std::vector<std::string> commaSeparated(std::string_view list) {
    std::vector<std::string> items;
    for (const auto piece : list | std::views::split(',')) {
        const std::string_view item = trimmingWhitespaceAndNewlines(std::string_view(piece.begin(), piece.end()));
        if (!item.empty()) items.emplace_back(item);
    }
    return items;
}

std::optional<int> positiveNumber(const Group& group, std::string_view key) {
    const auto found = group.find(key);
    if (found == group.end()) return std::nullopt;
    int number = 0;
    const std::string& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text has to be a number that fits an `int`: `48` is taken, while `48px`, `+48`,
    // `0` and an overflowing value give nothing.
    if (error != std::errc() || end != text.data() + text.size() || number <= 0) return std::nullopt;
    return number;
}

std::string valueOf(const Group& group, std::string_view key) {
    const auto found = group.find(key);
    return found == group.end() ? std::string() : found->second;
}

}  // namespace

// All groups are gathered before they are interpreted, as a directory's group may stand before or
// after the main group that lists it.
std::optional<IconThemeIndex> parseIconThemeIndex(std::string_view text) {
    std::map<std::string, Group, std::less<>> groups;
    // Points into the map, whose elements stay put when later groups are inserted.
    Group* current = nullptr;
    for (const auto piece : text | std::views::split('\n')) {
        const std::string_view line = trimmingWhitespaceAndNewlines(std::string_view(piece.begin(), piece.end()));
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            // The test above needs two different characters, so the line has at least two and the
            // subtraction cannot wrap round.
            current = &groups[std::string(line.substr(1, line.size() - 2))];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!current || equals == std::string_view::npos) continue;
        current->try_emplace(std::string(trimmingWhitespaceAndNewlines(line.substr(0, equals))),
                             trimmingWhitespaceAndNewlines(line.substr(equals + 1)));
    }
    const auto main = groups.find(mainGroup);
    if (main == groups.end()) return std::nullopt;

    IconThemeIndex index;
    index.inherits = commaSeparated(valueOf(main->second, "Inherits"));
    std::vector<std::string> listed = commaSeparated(valueOf(main->second, "Directories"));
    std::ranges::copy(commaSeparated(valueOf(main->second, "ScaledDirectories")), std::back_inserter(listed));
    std::set<std::string> taken;
    for (const std::string& path : listed) {
        const auto group = groups.find(path);
        // A directory counts once, at its first mention, and only with a group of its own.
        if (group == groups.end() || !taken.insert(path).second) continue;
        const std::optional<int> size = positiveNumber(group->second, "Size");
        if (!size) continue;
        index.directories.push_back({
            .path = path,
            .size = *size,
            .scale = positiveNumber(group->second, "Scale").value_or(1),
            .scalable = valueOf(group->second, "Type") == "Scalable",
            .context = valueOf(group->second, "Context"),
        });
    }
    return index;
}

// For 48 pixels, the directories 32, 64, 24 at scale 2, scalable and 48 come out as 24 at scale 2,
// 48, 64, scalable, 32. The first two both reach 48, so the stable sort keeps their given order.
// Negating the side puts the largest of the smaller sizes first.
std::vector<IconThemeIndex::Directory> directoriesFittingSide(std::vector<IconThemeIndex::Directory> directories,
                                                              int pixels) {
    // (rank, then the order within it): fixed sizes that reach the side, drawings, smaller sizes.
    const auto key = [pixels](const IconThemeIndex::Directory& directory) {
        const int side = directory.size * directory.scale;
        if (directory.scalable) return std::pair(1, 0);
        return side >= pixels ? std::pair(0, side) : std::pair(2, -side);
    };
    std::ranges::stable_sort(directories, {}, key);
    return directories;
}

// A theme precedes its parents, and a parent's own ancestors precede the next parent: if A
// inherits B and C, and B inherits D, the chain is A, B, D, C.
std::vector<IconTheme> iconThemeChain(const std::vector<std::string>& themes,
                                      const std::vector<std::filesystem::path>& searchPaths) {
    std::vector<IconTheme> chain;
    std::set<std::string> visited;
    // Depth first, each theme once, so that a theme that inherits itself ends.
    const auto visit = [&](const auto& self, const std::string& name) -> void {
        // The name becomes a single folder below a search path, so one with a slash is refused. It
        // is marked as visited before its parents are followed, which is what breaks a cycle.
        if (name.empty() || name.find('/') != std::string::npos || !visited.insert(name).second) return;
        IconTheme theme{.name = name, .folders = {}, .index = {}};
        bool indexed = false;
        std::error_code error;
        for (const std::filesystem::path& searchPath : searchPaths) {
            const std::filesystem::path folder = searchPath / name;
            if (!std::filesystem::is_directory(folder, error)) continue;
            theme.folders.push_back(folder);
            // Later search paths still add their folders, but the first index that parses is kept;
            // an unusable one leaves the next path to supply it.
            if (indexed) continue;
            // The index is in the format of desktop files, and as small.
            if (const auto text = readDesktopFile(folder / "index.theme")) {
                if (auto index = parseIconThemeIndex(*text)) {
                    theme.index = *std::move(index);
                    indexed = true;
                }
            }
        }
        // Without an index the parents are unknown too, so the branch ends and the folders found
        // are dropped.
        if (!indexed) return;
        // Copied first, because the next line moves the theme away.
        const std::vector<std::string> parents = theme.index.inherits;
        chain.push_back(std::move(theme));
        for (const std::string& parent : parents)
            self(self, parent);
    };
    for (const std::string& name : themes)
        visit(visit, name);
    return chain;
}

}  // namespace corvale
