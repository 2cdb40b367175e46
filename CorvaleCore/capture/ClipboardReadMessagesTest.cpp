/*
 * Checks the two messages exchanged with the capture helper: the request, as JSON and as Base64
 * text, and the result, as a binary property list. Both are taken through the same pattern:
 * encode, decode, compare with the original, then feed in input that has to fail. The error tests
 * look expected messages up among the registered texts, so the wording lives only beside the code
 * that reports it. No test starts a helper process or touches a clipboard.
 */
#include "CorvaleCore/capture/CaptureError.h"
#include "CorvaleCore/capture/ClipboardReadRequest.h"
#include "CorvaleCore/capture/ClipboardReadResult.h"
#include "CorvaleCore/coding/BinaryPropertyListCodec.h"
#include "CorvaleCore/runtime/Localization.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(ClipboardReadRequestTest, ConstructorClampsTheByteLimit) {
    // Each pair is the limit given and the limit carried. The ceiling is 64 MiB (64 * 1024 * 1024
    // = 67108864): 100000000 is cut down to it, the ceiling itself passes unchanged, and -5 rises
    // to 0.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {100000000, 67108864}, {67108864, 67108864}, {1000, 1000}, {0, 0}, {-5, 0}};
    for (const auto& [given, carried] : cases) {
        EXPECT_EQ(ClipboardReadRequest::make("CLIPBOARD", 7, false, given, false).byteLimit, carried) << given;
    }
}

TEST(ClipboardReadRequestTest, CommandLineArgumentRoundTripsAndDecodingTakesValuesAsTheyArrive) {
    // 9007199254740993 is 2^53 + 1, the smallest positive integer a double cannot hold. The round
    // trip would come back one off if the change count ever passed through floating point.
    const auto request = ClipboardReadRequest::make("file:/tmp/board", 9007199254740993, true, 500, true);
    EXPECT_EQ(ClipboardReadRequest::fromCommandLineArgument(request.commandLineArgument()), request);
    // Comparing the whole text pins the key order and the compact layout as well as the values.
    EXPECT_EQ(stringOf(request.encodeJson()),
              R"({"name":"file:/tmp/board","changeCount":9007199254740993,"includeSensitive":true,)"
              R"("byteLimit":500,"originOnly":true})");

    // The keys come in another order, "x" is unknown, and the limit lies above what make() lets
    // through. Decoding accepts all three and leaves 100000000 unclamped.
    const auto handMade = ClipboardReadRequest::decodeJson(byteViewOf(
        R"({"originOnly":false,"byteLimit":100000000,"name":"CLIPBOARD","changeCount":3,"includeSensitive":false,"x":1})"));
    ASSERT_TRUE(handMade) << handMade.error().message;
    EXPECT_EQ(handMade->byteLimit, 100000000);
}

TEST(ClipboardReadRequestTest, MalformedRequestsFail) {
    // Apart from the first two, which are no JSON object at all, each document spoils a single
    // field: a missing key, a quoted number, a fraction, 0 in place of false, a numeric name, and
    // 2^64 - 1, which does not fit a signed 64-bit count.
    const char* documents[] = {
        "",
        "[]",
        R"({"name":"CLIPBOARD","changeCount":3,"includeSensitive":false,"byteLimit":1})",
        R"({"name":"CLIPBOARD","changeCount":"3","includeSensitive":false,"byteLimit":1,"originOnly":false})",
        R"({"name":"CLIPBOARD","changeCount":3.5,"includeSensitive":false,"byteLimit":1,"originOnly":false})",
        R"({"name":"CLIPBOARD","changeCount":3,"includeSensitive":0,"byteLimit":1,"originOnly":false})",
        R"({"name":7,"changeCount":3,"includeSensitive":false,"byteLimit":1,"originOnly":false})",
        R"({"name":"C","changeCount":18446744073709551615,"includeSensitive":false,"byteLimit":1,"originOnly":false})",
    };
    for (const char* document : documents) {
        EXPECT_FALSE(ClipboardReadRequest::decodeJson(byteViewOf(document))) << document;
    }
    // An argument may be refused by the Base64 step or by the JSON checks after it; the test asks
    // only that it fails.
    for (const char* argument : {"", "not base64!", "e30"}) {
        EXPECT_FALSE(ClipboardReadRequest::fromCommandLineArgument(argument)) << argument;
    }
}

/// The English text of `key` in the table "ClipboardReadRequestIntl", filled with `arguments`.
std::string requestText(std::string_view key, const std::vector<TextArgument>& arguments) {
    // An unknown key or a malformed pattern yields a marker string instead of a failure here, so
    // the caller's comparison shows what went wrong.
    for (const LocalizedText& text : registeredTexts()) {
        if (text.table == "ClipboardReadRequestIntl" && text.key == key) {
            return formatText(text.english, arguments).value_or("(malformed)");
        }
    }
    return "(no text " + std::string(key) + ")";
}

TEST(ClipboardReadRequestTest, DecodingErrorsAreLocalisedCaptureErrors) {
    struct Case {
        Result<ClipboardReadRequest> decoded;
        std::string key;
        std::vector<TextArgument> arguments;
    };
    // Each case holds an actual decoding result with the text key and arguments its message should
    // be built from. The comparison uses the English wording, so it holds only while localized()
    // answers in English.
    const Case cases[] = {
        {ClipboardReadRequest::decodeJson(
             byteViewOf(R"({"name":"CLIPBOARD","changeCount":3,"includeSensitive":false,"byteLimit":1})")),
         "missingKey",
         {std::string("originOnly")}},
        {ClipboardReadRequest::decodeJson(byteViewOf(
             R"({"name":"CLIPBOARD","changeCount":"3","includeSensitive":false,"byteLimit":1,"originOnly":false})")),
         "wrongType",
         {std::string("changeCount")}},
        {ClipboardReadRequest::decodeJson(byteViewOf("[]")), "notJsonObject", {}},
        {ClipboardReadRequest::fromCommandLineArgument("not base64!"), "notBase64", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Has to stop the test body on failure, because the next lines read error(), which exists
        // only on a failed result.
        ASSERT_FALSE(c.decoded);
        EXPECT_EQ(c.decoded.error().domain, ErrorDomain::capture);
        EXPECT_EQ(c.decoded.error().message, requestText(c.key, c.arguments));
    }
}

// The identifier is random, so two calls give unequal items; compare against the same object. The
// data covers non-ASCII text, an empty representation, a second content, and bytes ending in zero,
// which would be lost if handled as a C string.
ClipboardItem sampleItem() {
    return ClipboardItem(Uuid::random(), Date{1234.5},
                         {ClipboardItem::Content{{{"public.utf8-plain-text", bytesOf("héllo")}, {"public.html", {}}}},
                          ClipboardItem::Content{{{"public.png", Bytes{0x89, 0x50, 0x4E, 0x47, 0x00}}}}},
                         false);
}

TEST(ClipboardReadResultTest, PropertyListCarriesOnlyThePresentKeys) {
    const ClipboardReadResult bare{42, std::nullopt, std::nullopt, std::nullopt};
    const auto encoded = bare.encodePropertyList();
    ASSERT_TRUE(encoded);
    const auto tree = decodeBinaryPropertyList(*encoded);
    ASSERT_TRUE(tree);
    // Looking at the decoded tree, not just at a round trip, catches an absent field that was
    // written as an empty or placeholder value.
    EXPECT_EQ(*tree, CodingValue::dictionary({{"changeCount", CodingValue::integer(42)}}));
    EXPECT_EQ(ClipboardReadResult::decodePropertyList(*encoded), bare);
}

TEST(ClipboardReadResultTest, EveryFieldRoundTrips) {
    // Each case sets a different optional field, so a mix-up between their keys shows. The change
    // counts differ to label a failure.
    const ClipboardReadResult cases[] = {
        {7, std::nullopt, std::nullopt, "The clipboard contents are larger than the history allows."},
        {8, "C0FFEE-TOKEN", std::nullopt, std::nullopt},
        {9, std::nullopt, sampleItem(), std::nullopt},
    };
    for (const auto& result : cases) {
        const auto encoded = result.encodePropertyList();
        ASSERT_TRUE(encoded);
        EXPECT_EQ(ClipboardReadResult::decodePropertyList(*encoded), result) << result.changeCount;
    }
}

TEST(ClipboardReadResultTest, OutputThatIsNoResultFailsToDecode) {
    // Both are valid property lists but no valid results: one lacks the required count, the other
    // has a number where "origin" must be text.
    const auto withoutCount = encodeBinaryPropertyList(CodingValue::dictionary({{"origin", CodingValue::string("x")}}));
    const auto wrongType = encodeBinaryPropertyList(
        CodingValue::dictionary({{"changeCount", CodingValue::integer(1)}, {"origin", CodingValue::integer(2)}}));
    ASSERT_TRUE(withoutCount && wrongType);
    // Covers output that is empty, output that has the format's header but no body, and the two
    // lists above.
    for (const Bytes& output : {Bytes{}, bytesOf("bplist00 truncated"), *withoutCount, *wrongType}) {
        EXPECT_FALSE(ClipboardReadResult::decodePropertyList(output));
    }
}

}  // namespace
}  // namespace corvale
