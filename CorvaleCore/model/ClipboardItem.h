#pragma once

#include "CorvaleCore/coding/CodingValue.h"
#include "CorvaleCore/model/FileUrl.h"
#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Date.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Uuid.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// One snapshot of the clipboard: every pasteboard item that was on it, each with the data
/// representations that capture kept, in clipboard order. Everything shown about it (kind, preview,
/// files, origin) is derived from the representations. An immutable value, usable from any thread.
///
/// Invariant: `isSensitive()` is true whenever any representation has a type in
/// `sensitivePasteboardTypes`; the constructors and decoding force it, a caller can only add to it.
class ClipboardItem {
public:
    /// What the snapshot mainly holds. Coded as its raw value ("text", "image", "other").
    enum class Kind { text, image, other };

    /// One typed data representation of a pasteboard item. The data may be empty.
    struct Representation {
        std::string type;
        Bytes data;

        bool operator==(const Representation&) const = default;
    };

    /// One pasteboard item: its representations in the order capture read them.
    struct Content {
        std::vector<Representation> representations;

        /// The data of the first representation of exactly this type; null when there is none.
        /// Points into this content.
        [[nodiscard]] const Bytes* data(std::string_view type) const;

        /// Whether any representation has a type in `sensitivePasteboardTypes`.
        [[nodiscard]] bool hasSensitiveMarker() const;

        /// Type to data over every representation that is not a sensitive marker; when a type occurs
        /// twice, the later representation wins.
        [[nodiscard]] std::map<std::string, Bytes> payloadByType() const;

        bool operator==(const Content&) const = default;
    };

    /// Marks clipboard contents that Corvale wrote itself; the data is a UTF-8 token. The application
    /// identifier followed by ".clipboard-origin".
    static constexpr std::string_view originPasteboardType = "org.corvale.Corvale.clipboard-origin";
    /// The published marker for concealed (password) content.
    static constexpr std::string_view concealedPasteboardType = "org.nspasteboard.ConcealedType";
    /// Marker types whose presence makes a snapshot sensitive.
    static constexpr std::array<std::string_view, 2> sensitivePasteboardTypes = {"org.nspasteboard.ConcealedType",
                                                                                 "com.agilebits.onepassword"};

    static constexpr std::string_view utf8TextType = "public.utf8-plain-text";
    static constexpr std::string_view utf16ExternalTextType = "public.utf16-external-plain-text";
    static constexpr std::string_view pngType = "public.png";
    static constexpr std::string_view fileUrlType = "public.file-url";
    static constexpr std::string_view rtfType = "public.rtf";
    static constexpr std::string_view htmlType = "public.html";

    [[nodiscard]] static bool isSensitivePasteboardType(std::string_view type);

    /// The prefix of the file manager's own types ("com.apple.finder.…"), which describe a file.
    static constexpr std::string_view fileManagerTypePrefix = "com.apple.finder.";
    /// Whether `type` is one of the file manager's own.
    [[nodiscard]] static bool isFileManagerPasteboardType(std::string_view type);

    /// Whether a representation of `type` describes the file of a file item (an item with a
    /// "public.file-url"): the file URL itself, a sensitive marker, or a type of the file manager's
    /// own. Of a file item only these are captured and kept; the file's contents come from the file.
    [[nodiscard]] static bool describesFile(std::string_view type);

    /// Whether `type` names image data: "public.png" and the other image type identifiers, and
    /// every MIME type "image/…" (the X11 layer keeps image targets under their MIME names).
    [[nodiscard]] static bool isImagePasteboardType(std::string_view type);

    [[nodiscard]] static std::string_view rawValue(Kind kind);
    /// The kind with this raw value; nothing for any other string.
    [[nodiscard]] static std::optional<Kind> kindFromRawValue(std::string_view rawValue);

    /// A snapshot without pasteboard items: nil identifier, reference date, not sensitive.
    ClipboardItem() = default;

    /// Stores the fields; `isSensitive` becomes true also when any representation is a sensitive marker.
    ClipboardItem(Uuid id, Date date, std::vector<Content> pasteboardItems, bool isSensitive);

    /// A snapshot of a single value, with the pasteboard items of `singleValueContents`. `kind`
    /// chooses the value and is not stored.
    ClipboardItem(Uuid id, Kind kind, Date date, const std::optional<std::string>& text,
                  const std::optional<Bytes>& imageData, const std::optional<std::string>& rawType,
                  const std::optional<Bytes>& rawData, bool isSensitive);

    /// One item with one representation for the value `kind` needs: "public.utf8-plain-text" for
    /// text, "public.png" for image data, `rawType` for other raw data (both needed). No items when
    /// that value is absent. Arguments the kind does not use are ignored.
    [[nodiscard]] static std::vector<Content> singleValueContents(Kind kind, const std::optional<std::string>& text,
                                                                  const std::optional<Bytes>& imageData,
                                                                  const std::optional<std::string>& rawType,
                                                                  const std::optional<Bytes>& rawData);

    [[nodiscard]] const Uuid& id() const { return id_; }
    [[nodiscard]] Date date() const { return date_; }
    [[nodiscard]] const std::vector<Content>& pasteboardItems() const { return pasteboardItems_; }
    [[nodiscard]] bool isSensitive() const { return isSensitive_; }

    /// The first item's UTF-8 text (nothing when it is not valid UTF-8, without falling back), else
    /// its UTF-16 external text.
    [[nodiscard]] std::optional<std::string> text() const;
    /// The first item's "public.png" data; null when absent. Points into this snapshot.
    [[nodiscard]] const Bytes* imageData() const;
    [[nodiscard]] Kind kind() const;
    /// The first non-marker representation's type when the kind is `other`.
    [[nodiscard]] std::optional<std::string> rawType() const;
    /// The first non-marker representation's data when the kind is `other`; null otherwise. Points
    /// into this snapshot.
    [[nodiscard]] const Bytes* rawData() const;
    /// Per item, its first "public.file-url" representation when that is a file URL.
    [[nodiscard]] std::vector<FileUrl> fileURLs() const;
    /// A one-line, localised title for menus and lists.
    [[nodiscard]] std::string preview() const;
    /// The first item's origin token, when present and valid UTF-8.
    [[nodiscard]] std::optional<std::string> clipboardOrigin() const;

    /// Whether both hold the same content: same sensitivity, same number of items, and per position
    /// the same non-marker types with byte-equal data. Identity, date and representation order are
    /// ignored.
    [[nodiscard]] bool hasSameContent(const ClipboardItem& other) const;

    /// The keyed record: "id" (canonical UUID string), "date", "pasteboardItems" (each with
    /// "representations", each with "type" and "data") and "isSensitive", in this order.
    [[nodiscard]] CodingValue encoded() const;
    /// The snapshot of a keyed record; fails naming the key that is missing or of the wrong type.
    /// A sensitive marker makes the result sensitive whatever "isSensitive" says.
    [[nodiscard]] static Result<ClipboardItem> decode(const CodingValue& record, std::string_view codingPath = {});

    bool operator==(const ClipboardItem&) const = default;

private:
    [[nodiscard]] const Content* firstItem() const;
    [[nodiscard]] const Representation* firstPayload() const;

    Uuid id_;
    Date date_;
    std::vector<Content> pasteboardItems_;
    bool isSensitive_ = false;
};

}  // namespace corvale
