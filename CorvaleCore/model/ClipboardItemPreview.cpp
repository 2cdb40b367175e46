// The one-line title of a snapshot. Kept apart from the rest of the item because it needs the
// Unicode tables (lines, user-perceived characters) and the texts, which the capture helper does not.
#include "CorvaleCore/model/ClipboardItem.h"

#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/UnicodeText.h"

#include <set>

namespace corvale {

namespace {

// Counted in user-perceived characters, not bytes: 81 copies of "e" plus a combining accent, 3
// bytes each, are cut to 80 characters, which is 240 bytes.
constexpr std::size_t previewCharacterLimit = 80;

constexpr LocalizedText fileSourceText{"ClipboardItemIntl", "fileSource", "%1$s — %2$s",
                                       "ClipboardItem: fileSource. Arguments: name, source."};
constexpr LocalizedText additionalFilesText{"ClipboardItemIntl", "additionalFiles", "%1$s and %2$d more — %3$s",
                                            "ClipboardItem: additionalFiles. Arguments: name, count, source."};
constexpr LocalizedText itemSummaryText{"ClipboardItemIntl", "itemSummary", "%1$d items: %2$s",
                                        "ClipboardItem: itemSummary. Arguments: count, title."};
constexpr LocalizedText multipleFoldersText{"ClipboardItemIntl", "multipleFolders", "Multiple Folders",
                                            "ClipboardItem: multipleFolders."};
constexpr LocalizedText emptyTextText{"ClipboardItemIntl", "emptyText", "Empty Text", "ClipboardItem: emptyText."};
constexpr LocalizedText imageText{"ClipboardItemIntl", "image", "Image", "ClipboardItem: image."};
constexpr LocalizedText richTextText{"ClipboardItemIntl", "richText", "Rich Text", "ClipboardItem: richText."};
constexpr LocalizedText htmlText{"ClipboardItemIntl", "html", "HTML", "ClipboardItem: html."};
constexpr LocalizedText clipboardItemText{"ClipboardItemIntl", "clipboardItem", "Clipboard Item",
                                          "ClipboardItem: clipboardItem."};
const LocalizedTextTable table{&fileSourceText,   &additionalFilesText, &itemSummaryText, &multipleFoldersText,
                               &emptyTextText,    &imageText,           &richTextText,    &htmlText,
                               &clipboardItemText};

}  // namespace

// Tries a file list first, then a title chosen by kind(), which gets the item count in front when
// there are several pasteboard items.
std::string ClipboardItem::preview() const {
    const std::vector<FileUrl> files = fileURLs();
    // fileURLs() gives at most one URL for a pasteboard item, so equal sizes mean that all of them
    // are files. A file next to a web URL gives 1 against 2 and falls through to the title by
    // kind. The empty check is needed because 0 equals 0 for a snapshot without items, and
    // files.front() would then be invalid.
    if (!files.empty() && files.size() == pasteboardItems_.size()) {
        // The set drops repeats, so a size of 1 means that the files share one folder.
        std::set<std::string> folders;
        for (const FileUrl& file : files)
            folders.insert(file.parentPath());
        // File names and type names may hold line breaks; a preview is one line.
        const std::string source =
            folders.size() == 1 ? newlinesReplacedBySpaces(files.front().parentPath()) : localized(multipleFoldersText);
        const std::string name = newlinesReplacedBySpaces(files.front().lastPathComponent());
        if (files.size() == 1) return localized(fileSourceText, {name, source});
        // The count leaves out the file already named: three files read "a.txt and 2 more".
        return localized(additionalFilesText, {name, static_cast<std::int64_t>(files.size() - 1), source});
    }

    std::string title;
    switch (kind()) {
        case Kind::text: {
            // Held in a named local because the line below is a view and needs the text to stay
            // alive.
            const std::string fullText = text().value_or(std::string());
            // The line is cut before it is trimmed, so "\nsecond line" has an empty first line and
            // gives "Empty Text".
            const std::string_view line = trimmingHorizontalWhitespace(firstLine(fullText));
            title =
                line.empty() ? localized(emptyTextText) : std::string(prefixOfCharacters(line, previewCharacterLimit));
            break;
        }
        case Kind::image:
            title = localized(imageText);
            break;
        case Kind::other: {
            const Content* first = firstItem();
            // RTF is asked for before HTML, so it wins whatever the order of the representations.
            if (first != nullptr && first->data(rtfType) != nullptr) {
                title = localized(richTextText);
            } else if (first != nullptr && first->data(htmlType) != nullptr) {
                title = localized(htmlText);
            } else if (auto type = rawType()) {
                title = newlinesReplacedBySpaces(*type);
            } else {
                // Reached, for example, when there is no item at all or the first one holds only
                // markers.
                title = localized(clipboardItemText);
            }
            break;
        }
    }
    if (pasteboardItems_.size() > 1) {
        return localized(itemSummaryText, {static_cast<std::int64_t>(pasteboardItems_.size()), title});
    }
    return title;
}

}  // namespace corvale
