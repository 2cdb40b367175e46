#include "CorvaleCore/coding/CodingValue.h"

#include "CorvaleCore/coding/BinaryPropertyListCodec.h"
#include "CorvaleCore/coding/CodingError.h"
#include "CorvaleCore/coding/JsonCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvale {
namespace {

TEST(CodingValueTest, EncodingRejectsWhatTheContainerCannotHold) {
    struct Case {
        const char* name;
        CodingValue value;
        bool json;
        bool propertyList;
    };
    for (const Case& c : {
             Case{"null", CodingValue{}, true, false},
             Case{"nul character", CodingValue::string(std::string("a\0b", 3)), true, false},
             Case{"invalid utf8", CodingValue::string("\xFF"), false, false},
             Case{"invalid key", CodingValue::dictionary({{"\xC3", CodingValue::boolean(true)}}), false, false},
             Case{"infinity", CodingValue::real(1.0 / 0.0), false, true},
         }) {
        EXPECT_EQ(encodeJson(c.value).has_value(), c.json) << c.name;
        EXPECT_EQ(encodeBinaryPropertyList(c.value).has_value(), c.propertyList) << c.name;
    }
}

/// `depth` arrays nested in each other around an empty array, as JSON text.
std::string nestedJsonArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

/// A binary property list of `depth` one-element arrays nested in each other around `true`, written
/// by hand (3-byte object references, so that it may nest deeper than any writer would).
Bytes nestedPropertyListArrays(std::size_t depth) {
    Bytes bytes = bytesOf("bplist00");
    const auto append = [&bytes](std::uint64_t value, std::size_t size) {
        for (std::size_t index = size; index-- > 0;)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    };
    std::vector<std::uint64_t> offsets;
    for (std::size_t index = 0; index < depth; ++index) {
        offsets.push_back(bytes.size());
        bytes.push_back(0xA1);
        append(index + 1, 3);
    }
    offsets.push_back(bytes.size());
    bytes.push_back(0x09);
    const std::uint64_t table = bytes.size();
    for (const std::uint64_t offset : offsets)
        append(offset, 4);
    bytes.insert(bytes.end(), 6, 0);
    bytes.push_back(4);  // offset size
    bytes.push_back(3);  // reference size
    append(offsets.size(), 8);
    append(0, 8);
    append(table, 8);
    return bytes;
}

// A hostile document nests far deeper than any real one: decoding refuses it with an error instead
// of running out of stack, up to the limit it decodes.
TEST(CodingValueTest, DecodingBoundsTheNestingDepth) {
    for (const std::size_t depth : {std::size_t{512}, std::size_t{513}, std::size_t{30000}, std::size_t{1000000}}) {
        SCOPED_TRACE(depth);
        const bool accepted = depth <= CodingValue::depthLimit;
        const auto json = decodeJson(nestedJsonArrays(depth));
        EXPECT_EQ(json.has_value(), accepted);
        if (!json) {
            EXPECT_EQ(json.error().domain, ErrorDomain::coding);
            EXPECT_NE(json.error().description().find("512"), std::string::npos) << json.error().description();
        }
        if (depth > 100000) continue;  // one million nested objects take a while to write by hand
        const auto list = decodeBinaryPropertyList(nestedPropertyListArrays(depth));
        EXPECT_EQ(list.has_value(), accepted);
        if (!list) {
            EXPECT_EQ(list.error(), json.error());
        }
    }
    // Under an unknown key of a real record, as a damaged history could hold it.
    const auto details = decodeJson(R"({"types":[],"unknown":)" + nestedJsonArrays(30000) + "}");
    EXPECT_FALSE(details);
}

// Destroying a value never recurses once per level, however deep it was built.
TEST(CodingValueTest, DeeplyNestedValuesAreDestroyedWithoutRecursion) {
    CodingValue value = CodingValue::string("core");
    for (int level = 0; level < 300000; ++level) {
        // Built by moves only: an initializer list would copy, and copying recurses.
        CodingValue::Array array;
        array.push_back(std::move(value));
        CodingValue::Dictionary dictionary;
        dictionary.push_back({"next", CodingValue::array(std::move(array))});
        value = CodingValue::dictionary(std::move(dictionary));
    }
    value = CodingValue::boolean(true);
    EXPECT_EQ(value, CodingValue::boolean(true));
}

}  // namespace
}  // namespace corvale
