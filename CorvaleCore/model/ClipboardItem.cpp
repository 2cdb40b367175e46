/*
 * Holds the logic of a clipboard snapshot: building it, deriving its text, kind and files from the
 * stored representations, comparing it, and converting it to and from keyed records. Both
 * field-taking constructors end in the same one, which raises the sensitivity flag when a marker
 * type is present, and decoding goes through it too. Text, image data, kind, raw value and origin
 * look at the first pasteboard item alone, while file URLs, comparison and coding walk the whole
 * list. Derived values are computed anew on each call, so there is no cache to keep in step.
 */
#include "CorvaleCore/model/ClipboardItem.h"

#include "CorvaleCore/coding/CodingError.h"
#include "CorvaleCore/coding/KeyedDecoder.h"
#include "CorvaleCore/runtime/ApplicationIdentity.h"
#include "CorvaleCore/runtime/Utf8.h"

#include <algorithm>

namespace corvale {

namespace {

// Compares the length as well as both ends, because a prefix and suffix test alone would also
// accept a type with extra characters between the two parts. Evaluated at compile time, so
// changing the application identifier without the origin type stops the build.
constexpr bool isOriginTypeOfThisApplication() {
    constexpr std::string_view suffix = ".clipboard-origin";
    constexpr std::string_view type = ClipboardItem::originPasteboardType;
    return type.size() == applicationIdentifier.size() + suffix.size() && type.starts_with(applicationIdentifier) &&
           type.ends_with(suffix);
}
static_assert(isOriginTypeOfThisApplication());

/// Image type identifiers: the image type itself and the ones that conform to it.
constexpr std::string_view imageTypeIdentifiers[] = {
    "public.image",
    "public.png",
    "public.jpeg",
    "public.jpeg-2000",
    "public.tiff",
    "public.heic",
    "public.heif",
    "public.avif",
    "public.svg-image",
    "public.xbitmap-image",
    "public.fax",
    "public.camera-raw-image",
    "public.radiance",
    "com.compuserve.gif",
    "com.microsoft.bmp",
    "com.microsoft.ico",
    "com.microsoft.cur",
    "com.adobe.raw-image",
    "com.adobe.photoshop-image",
    "com.apple.icns",
    "com.apple.pict",
    "com.apple.quicktime-image",
    "com.truevision.tga-image",
    "com.sgi.sgi-image",
    "com.ilm.openexr-image",
    "com.kodak.flashpix-image",
    "org.webmproject.webp",
    "org.khronos.ktx",
    "org.khronos.ktx2",
    "org.khronos.astc",
    "public.dng",
};

}  // namespace

// MARK: Content

const Bytes* ClipboardItem::Content::data(std::string_view type) const {
    // The first match wins, in contrast to payloadByType, where the last one does. The returned
    // pointer is valid only while this content lives and its representations are not changed.
    for (const Representation& representation : representations) {
        if (representation.type == type) return &representation.data;
    }
    return nullptr;
}

bool ClipboardItem::Content::hasSensitiveMarker() const {
    return std::any_of(representations.begin(), representations.end(), [](const Representation& representation) {
        return isSensitivePasteboardType(representation.type);
    });
}

std::map<std::string, Bytes> ClipboardItem::Content::payloadByType() const {
    std::map<std::string, Bytes> payload;
    for (const Representation& representation : representations) {
        // Assigning through the key overwrites an earlier entry: for "public.html" with data A and
        // then B the map holds B, while data() returns A. The map sorts by type, which is what
        // makes comparisons independent of representation order.
        if (!isSensitivePasteboardType(representation.type)) payload[representation.type] = representation.data;
    }
    return payload;
}

// MARK: Types and kinds

bool ClipboardItem::isSensitivePasteboardType(std::string_view type) {
    // The match is exact and case-sensitive, so a longer type that merely begins with a marker
    // name does not count.
    return std::find(sensitivePasteboardTypes.begin(), sensitivePasteboardTypes.end(), type) !=
           sensitivePasteboardTypes.end();
}

bool ClipboardItem::isFileManagerPasteboardType(std::string_view type) {
    return type.starts_with(fileManagerTypePrefix);
}

bool ClipboardItem::describesFile(std::string_view type) {
    return type == fileUrlType || isSensitivePasteboardType(type) || isFileManagerPasteboardType(type);
}

bool ClipboardItem::isImagePasteboardType(std::string_view type) {
    // "image/" has six characters, so the size test demands a subtype: "image/png" passes and a
    // bare "image/" does not.
    if (type.starts_with("image/") && type.size() > 6) return true;
    return std::find(std::begin(imageTypeIdentifiers), std::end(imageTypeIdentifiers), type) !=
           std::end(imageTypeIdentifiers);
}

std::string_view ClipboardItem::rawValue(Kind kind) {
    switch (kind) {
        case Kind::text:
            return "text";
        case Kind::image:
            return "image";
        case Kind::other:
            // Leaves the switch for the shared return below, which also gives a value outside the
            // enumeration a defined result.
            break;
    }
    return "other";
}

std::optional<ClipboardItem::Kind> ClipboardItem::kindFromRawValue(std::string_view rawValue) {
    // Searches through rawValue itself, so the two directions cannot disagree. A new kind must be
    // added to this list as well, or its raw value will not be recognised.
    for (const Kind kind : {Kind::text, Kind::image, Kind::other}) {
        if (ClipboardItem::rawValue(kind) == rawValue) return kind;
    }
    return std::nullopt;
}

// MARK: Construction

ClipboardItem::ClipboardItem(Uuid id, Date date, std::vector<Content> pasteboardItems, bool isSensitive)
    : id_(id), date_(date), pasteboardItems_(std::move(pasteboardItems)), isSensitive_(isSensitive) {
    // Scans the member, since the parameter has already been moved from. The flag is only ever
    // raised here: a caller's true stays true without any marker, and a caller's false becomes
    // true when one is found.
    if (!isSensitive_) {
        isSensitive_ = std::any_of(pasteboardItems_.begin(), pasteboardItems_.end(),
                                   [](const Content& content) { return content.hasSensitiveMarker(); });
    }
}

// Delegates to the constructor above, so a `rawType` that is itself a sensitive marker makes the
// snapshot sensitive too.
ClipboardItem::ClipboardItem(Uuid id, Kind kind, Date date, const std::optional<std::string>& text,
                             const std::optional<Bytes>& imageData, const std::optional<std::string>& rawType,
                             const std::optional<Bytes>& rawData, bool isSensitive)
    : ClipboardItem(id, date, singleValueContents(kind, text, imageData, rawType, rawData), isSensitive) {}

// The result does not record `kind`. Passing Kind::other with the raw type
// "public.utf8-plain-text" and valid UTF-8 data therefore gives a snapshot whose kind() is text.
std::vector<ClipboardItem::Content> ClipboardItem::singleValueContents(Kind kind,
                                                                       const std::optional<std::string>& text,
                                                                       const std::optional<Bytes>& imageData,
                                                                       const std::optional<std::string>& rawType,
                                                                       const std::optional<Bytes>& rawData) {
    switch (kind) {
        case Kind::text:
            // Tests for presence, not length, so an empty string still produces a representation
            // with no bytes.
            if (text) return {Content{{Representation{std::string(utf8TextType), bytesOf(*text)}}}};
            break;
        case Kind::image:
            if (imageData) return {Content{{Representation{std::string(pngType), *imageData}}}};
            break;
        case Kind::other:
            if (rawType && rawData) return {Content{{Representation{*rawType, *rawData}}}};
            break;
    }
    return {};
}

// MARK: Derived values

const ClipboardItem::Content* ClipboardItem::firstItem() const {
    return pasteboardItems_.empty() ? nullptr : &pasteboardItems_.front();
}

// Shared by rawType and rawData, so that both describe the same representation. Null when there
// are no items or when the first item holds nothing but markers.
const ClipboardItem::Representation* ClipboardItem::firstPayload() const {
    const Content* first = firstItem();
    if (first == nullptr) return nullptr;
    for (const Representation& representation : first->representations) {
        if (!isSensitivePasteboardType(representation.type)) return &representation;
    }
    return nullptr;
}

std::optional<std::string> ClipboardItem::text() const {
    const Content* first = firstItem();
    if (first == nullptr) return std::nullopt;
    // Once a UTF-8 representation exists its decoding result is final. Invalid bytes give no text
    // even if valid UTF-16 follows.
    if (const Bytes* utf8 = first->data(utf8TextType)) return decodeUtf8(*utf8);
    if (const Bytes* utf16 = first->data(utf16ExternalTextType)) return decodeUtf16External(*utf16);
    return std::nullopt;
}

const Bytes* ClipboardItem::imageData() const {
    const Content* first = firstItem();
    // Looks for PNG alone, so a snapshot of kind image that holds, say, "image/jpeg" returns null
    // here.
    return first == nullptr ? nullptr : first->data(pngType);
}

ClipboardItem::Kind ClipboardItem::kind() const {
    const Content* first = firstItem();
    // The order of the tests sets the priority: file URL, then text, then image. An item with a
    // file URL and a text name is `other`, and one with both text and PNG is `text`.
    if (first != nullptr && first->data(fileUrlType) != nullptr) return Kind::other;
    if (text()) return Kind::text;
    if (first == nullptr) return Kind::other;
    // Any position counts, so an item with "public.html" before "public.png" is an image. Text
    // that failed to decode does not prevent this.
    const bool hasImage =
        std::any_of(first->representations.begin(), first->representations.end(),
                    [](const Representation& representation) { return isImagePasteboardType(representation.type); });
    return hasImage ? Kind::image : Kind::other;
}

std::optional<std::string> ClipboardItem::rawType() const {
    const Representation* payload = firstPayload();
    // Both tests are needed: an empty snapshot is of kind `other` yet has no payload, and a text
    // or image snapshot has a payload that is not offered as a raw value.
    if (payload == nullptr || kind() != Kind::other) return std::nullopt;
    return payload->type;
}

const Bytes* ClipboardItem::rawData() const {
    const Representation* payload = firstPayload();
    if (payload == nullptr || kind() != Kind::other) return nullptr;
    return &payload->data;
}

std::vector<FileUrl> ClipboardItem::fileURLs() const {
    std::vector<FileUrl> files;
    for (const Content& content : pasteboardItems_) {
        // Items without a usable file URL are skipped rather than reported, so the result can be
        // shorter than the item list and its indexes need not match item positions.
        const Bytes* data = content.data(fileUrlType);
        if (data == nullptr) continue;
        const auto text = decodeUtf8(*data);
        if (!text) continue;
        if (auto url = FileUrl::parse(*text)) files.push_back(*std::move(url));
    }
    return files;
}

std::optional<std::string> ClipboardItem::clipboardOrigin() const {
    const Content* first = firstItem();
    if (first == nullptr) return std::nullopt;
    const Bytes* token = first->data(originPasteboardType);
    // A missing token and one that is not valid UTF-8 both come back as nothing, so callers cannot
    // tell them apart.
    return token == nullptr ? std::nullopt : decodeUtf8(*token);
}

bool ClipboardItem::hasSameContent(const ClipboardItem& other) const {
    // The size test must precede the loop, which indexes both lists with one counter. It also
    // avoids building the maps below, which copy the data.
    if (isSensitive_ != other.isSensitive_ || pasteboardItems_.size() != other.pasteboardItems_.size()) return false;
    for (std::size_t index = 0; index < pasteboardItems_.size(); ++index) {
        // Markers are left out of the maps, so they count only through the sensitivity flag
        // compared above. Two snapshots with different markers but equal payloads therefore match.
        if (pasteboardItems_[index].payloadByType() != other.pasteboardItems_[index].payloadByType()) return false;
    }
    return true;
}

// MARK: Coding

CodingValue ClipboardItem::encoded() const {
    CodingValue::Array items;
    items.reserve(pasteboardItems_.size());
    for (const Content& content : pasteboardItems_) {
        CodingValue::Array representations;
        representations.reserve(content.representations.size());
        // Markers are written like other representations, and order and duplicates are kept, so
        // decoding can restore an equal list and find the markers again.
        for (const Representation& representation : content.representations) {
            representations.push_back(CodingValue::dictionary({
                {"type", CodingValue::string(representation.type)},
                {"data", CodingValue::bytes(representation.data)},
            }));
        }
        items.push_back(CodingValue::dictionary({{"representations", CodingValue::array(std::move(representations))}}));
    }
    // Writes the flag as the constructor settled it, not as the caller passed it.
    return CodingValue::dictionary({
        {"id", CodingValue::string(id_.string())},
        {"date", CodingValue::date(date_)},
        {"pasteboardItems", CodingValue::array(std::move(items))},
        {"isSensitive", CodingValue::boolean(isSensitive_)},
    });
}

namespace {

// `codingPath` is the position of this record in the whole tree and serves to name the failing
// key. The first failure ends decoding.
Result<ClipboardItem::Representation> decodeRepresentation(const CodingValue& record, std::string_view codingPath) {
    auto decoder = KeyedDecoder::of(record, codingPath);
    if (!decoder) return fail(decoder.error());
    auto type = decoder->string("type");
    if (!type) return fail(type.error());
    auto data = decoder->bytes("data");
    if (!data) return fail(data.error());
    return ClipboardItem::Representation{*std::move(type), *std::move(data)};
}

Result<ClipboardItem::Content> decodeContent(const CodingValue& record, std::string_view codingPath) {
    auto decoder = KeyedDecoder::of(record, codingPath);
    if (!decoder) return fail(decoder.error());
    auto list = decoder->array("representations");
    if (!list) return fail(list.error());
    ClipboardItem::Content content;
    content.representations.reserve((*list)->size());
    const std::string listPath = decoder->pathOf("representations");
    for (std::size_t index = 0; index < (*list)->size(); ++index) {
        // The element path carries the index, so an error inside can read
        // "pasteboardItems[0].representations[0].data".
        auto representation = decodeRepresentation((**list)[index], elementPath(listPath, index));
        if (!representation) return fail(representation.error());
        content.representations.push_back(*std::move(representation));
    }
    return content;
}

}  // namespace

// Keys are read in a fixed order and the first problem is returned, so a record with several
// faults reports one. Items decoded before a failure are dropped, and no partial snapshot is
// returned.
Result<ClipboardItem> ClipboardItem::decode(const CodingValue& record, std::string_view codingPath) {
    auto decoder = KeyedDecoder::of(record, codingPath);
    if (!decoder) return fail(decoder.error());
    auto idText = decoder->string("id");
    if (!idText) return fail(idText.error());
    const auto id = Uuid::parse(*idText);
    // The value is a string here but not a UUID, so the error is made by hand with the same kind
    // of path the decoder uses.
    if (!id) return fail(corruptedDataError(decoder->pathOf("id"), "not a UUID"));
    auto date = decoder->date("date");
    if (!date) return fail(date.error());
    auto list = decoder->array("pasteboardItems");
    if (!list) return fail(list.error());
    std::vector<Content> items;
    items.reserve((*list)->size());
    const std::string listPath = decoder->pathOf("pasteboardItems");
    for (std::size_t index = 0; index < (*list)->size(); ++index) {
        auto content = decodeContent((**list)[index], elementPath(listPath, index));
        if (!content) return fail(content.error());
        items.push_back(*std::move(content));
    }
    // The key is required even when a marker would force the flag anyway.
    auto isSensitive = decoder->boolean("isSensitive");
    if (!isSensitive) return fail(isSensitive.error());
    // Going through the constructor applies the marker check, so a stored false cannot hide a
    // marker.
    return ClipboardItem(*id, *date, std::move(items), *isSensitive);
}

}  // namespace corvale
