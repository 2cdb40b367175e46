/*
 * Writes the helper's answer as a binary property list and reads it back. The change count is
 * required in both directions, while the other three fields are independent of each other. An
 * empty optional is expressed by leaving its key out, so a present but empty string stays distinct
 * from none.
 */
#include "CorvaleCore/capture/ClipboardReadResult.h"

#include "CorvaleCore/coding/BinaryPropertyListCodec.h"
#include "CorvaleCore/coding/KeyedDecoder.h"

namespace corvale {

Result<Bytes> ClipboardReadResult::encodePropertyList() const {
    CodingValue::Dictionary root{{"changeCount", CodingValue::integer(changeCount)}};
    if (origin) root.push_back({"origin", CodingValue::string(*origin)});
    if (item) root.push_back({"item", item->encoded()});
    if (rejection) root.push_back({"rejection", CodingValue::string(*rejection)});
    return encodeBinaryPropertyList(CodingValue::dictionary(std::move(root)));
}

Result<ClipboardReadResult> ClipboardReadResult::decodePropertyList(ByteView bytes) {
    return decodeBinaryPropertyList(bytes).and_then([](const CodingValue& tree) -> Result<ClipboardReadResult> {
        auto record = KeyedDecoder::of(tree, {});
        if (!record) return fail(record.error());
        ClipboardReadResult result;
        auto changeCount = record->integer("changeCount");
        if (!changeCount) return fail(changeCount.error());
        result.changeCount = *changeCount;
        // Testing for the key first separates absence, which leaves the field empty, from a wrong
        // type, which fails the whole result: {"changeCount": 1, "origin": 2} is an error.
        if (record->contains("origin")) {
            auto origin = record->string("origin");
            if (!origin) return fail(origin.error());
            result.origin = *std::move(origin);
        }
        if (record->contains("item")) {
            // The contains() test is what allows value() to be dereferenced without a check. The
            // path is handed on so that errors inside the item can tell where they arose.
            auto item = ClipboardItem::decode(**record->value("item"), record->pathOf("item"));
            if (!item) return fail(item.error());
            result.item = *std::move(item);
        }
        if (record->contains("rejection")) {
            auto rejection = record->string("rejection");
            if (!rejection) return fail(rejection.error());
            result.rejection = *std::move(rejection);
        }
        return result;
    });
}

}  // namespace corvale
