/*
 * Converts the details of a history record to a JSON document and back. encode() builds a tree of
 * coding values and writes it as bytes; decode() reads the same keys and checks the values as it
 * goes. The first error ends either one, so a caller gets complete details or none.
 */
#include "CorvaleCore/model/HistoryRecord.h"

#include "CorvaleCore/coding/CodingError.h"
#include "CorvaleCore/coding/JsonCodec.h"
#include "CorvaleCore/coding/KeyedDecoder.h"

namespace corvale {

namespace {

// Stops at the first element that does not decode as a string, and passes its index in the path so
// the error can point to it.
Result<std::vector<std::string>> decodeStrings(const CodingValue::Array& array, std::string_view codingPath) {
    std::vector<std::string> strings;
    strings.reserve(array.size());
    for (std::size_t index = 0; index < array.size(); ++index) {
        auto text = decodeString(array[index], elementPath(codingPath, index));
        if (!text) return fail(text.error());
        strings.push_back(*std::move(text));
    }
    return strings;
}

}  // namespace

Result<Bytes> HistoryRecord::Details::encode() const {
    CodingValue::Array fileStrings;
    fileStrings.reserve(files.size());
    for (const FileUrl& file : files)
        fileStrings.push_back(CodingValue::string(file.absoluteString()));
    CodingValue::Array typeStrings;
    typeStrings.reserve(types.size());
    for (const std::string& type : types)
        typeStrings.push_back(CodingValue::string(type));
    CodingValue::Dictionary document{
        {"files", CodingValue::array(std::move(fileStrings))},
        {"types", CodingValue::array(std::move(typeStrings))},
    };
    // The key is left out when there is no cache, so decoding can tell a missing cache from an
    // empty one.
    if (cachedDigests) {
        CodingValue::Dictionary digests;
        digests.reserve(cachedDigests->size());
        for (const auto& [url, digest] : *cachedDigests)
            digests.push_back({url, CodingValue::string(digest)});
        document.push_back({"cachedDigests", CodingValue::dictionary(std::move(digests))});
    }
    auto json = encodeJson(CodingValue::dictionary(std::move(document)));
    if (!json) return fail(json.error());
    return bytesOf(*json);
}

Result<HistoryRecord::Details> HistoryRecord::Details::decode(ByteView json) {
    auto document = decodeJson(stringOf(json));
    if (!document) return fail(document.error());
    auto decoder = KeyedDecoder::of(*document, "");
    if (!decoder) return fail(decoder.error());

    Details details;
    // Unlike the digests, both lists are read without asking contains() first, so a failure to get
    // either one fails the decoding.
    auto fileList = decoder->array("files");
    if (!fileList) return fail(fileList.error());
    auto fileStrings = decodeStrings(**fileList, "files");
    if (!fileStrings) return fail(fileStrings.error());
    for (std::size_t index = 0; index < fileStrings->size(); ++index) {
        auto url = FileUrl::parse((*fileStrings)[index]);
        // One bad entry fails the whole document; skipping it would silently shorten the file
        // list.
        if (!url) return fail(corruptedDataError(elementPath("files", index), "not a file URL"));
        details.files.push_back(*std::move(url));
    }

    auto typeList = decoder->array("types");
    if (!typeList) return fail(typeList.error());
    auto types = decodeStrings(**typeList, "types");
    if (!types) return fail(types.error());
    details.types = *std::move(types);

    if (decoder->contains("cachedDigests")) {
        // Dereferenced without an error check because contains() has just found the key.
        const CodingValue& value = **decoder->value("cachedDigests");
        auto digests = decodeDictionary(value, "cachedDigests");
        if (!digests) return fail(digests.error());
        std::map<std::string, std::string> map;
        for (const CodingEntry& entry : **digests) {
            auto digest = decodeString(entry.value, decoder->pathOf("cachedDigests") + "." + entry.key);
            if (!digest) return fail(digest.error());
            // Assignment by key means that a repeated URL would keep its last digest.
            map[entry.key] = *std::move(digest);
        }
        details.cachedDigests = std::move(map);
    }
    return details;
}

}  // namespace corvale
