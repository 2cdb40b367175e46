#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// What icon lookup needs of a freedesktop icon theme's `index.theme`: the themes it inherits from
/// and its folders with their sizes. A plain value.
struct IconThemeIndex {
    struct Directory {
        /// Below the theme's folder, in the theme's own layout: "48x48/mimetypes", "mimetypes/64".
        std::string path = {};
        /// The side of its pictures in device-independent pixels; `scale` times as many real ones.
        int size = 0;
        int scale = 1;
        /// Drawings that scale to any side ("Type=Scalable").
        bool scalable = false;
        /// "MimeTypes", "Places"...; empty when the theme does not say.
        std::string context = {};

        bool operator==(const Directory&) const = default;
    };

    std::vector<std::string> inherits;
    /// "Directories" then "ScaledDirectories", as listed; a folder without a group or a valid "Size"
    /// is left out, as icon lookup leaves it out.
    std::vector<Directory> directories;

    bool operator==(const IconThemeIndex&) const = default;
};

/// Parses the text of an `index.theme`. Lines that are not comments, group headers or "Key=Value"
/// pairs are ignored, and so are repeated keys after the first. Nothing without an `[Icon Theme]`
/// group.
[[nodiscard]] std::optional<IconThemeIndex> parseIconThemeIndex(std::string_view text);

/// `directories` in the order that finds the picture best fitting a side of `pixels` real pixels
/// first: the fixed sizes that reach it, smallest first (a picture is only ever reduced); then the
/// drawings that scale; then the smaller fixed sizes, largest first.
[[nodiscard]] std::vector<IconThemeIndex::Directory> directoriesFittingSide(
    std::vector<IconThemeIndex::Directory> directories, int pixels);

/// One icon theme found on the disk: the folders of that name below the search paths, earlier ones
/// first, and the index read from the first of them that has one.
struct IconTheme {
    std::string name;
    std::vector<std::filesystem::path> folders;
    IconThemeIndex index;

    bool operator==(const IconTheme&) const = default;
};

/// The themes in which to look up an icon, in order: each of `themes` followed by the themes it
/// inherits from (depth first, as icon lookup goes), each theme once, those without a readable
/// `index.theme` in any of `searchPaths` left out. Reads the disk.
[[nodiscard]] std::vector<IconTheme> iconThemeChain(const std::vector<std::string>& themes,
                                                    const std::vector<std::filesystem::path>& searchPaths);

}  // namespace corvale
