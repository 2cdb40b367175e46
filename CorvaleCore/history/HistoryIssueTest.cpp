/*
 * Pins the JSON form of an issue in both directions. The first test encodes each kind and reads it
 * back; the second feeds hand-written JSON to the decoder and checks which deviations it tolerates
 * and which it refuses.
 */
#include "CorvaleCore/history/HistoryIssue.h"

#include "CorvaleCore/coding/JsonCodec.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(HistoryIssueTest, EachKindIsAnObjectKeyedByItsName) {
    struct Case {
        HistoryIssue::Kind kind;
        std::string json;
    };
    for (const Case& c : {
             Case{HistoryIssue::Kind::load, R"({"kind":{"load":{}},"message":"m"})"},
             Case{HistoryIssue::Kind::write, R"({"kind":{"write":{}},"message":"m"})"},
             Case{HistoryIssue::Kind::read, R"({"kind":{"read":{}},"message":"m"})"},
             Case{HistoryIssue::Kind::capture, R"({"kind":{"capture":{}},"message":"m"})"},
         }) {
        const HistoryIssue issue{c.kind, "m"};
        auto json = issue.encodeJson();
        ASSERT_TRUE(json) << json.error().description();
        // Both sides are parsed before comparing, so white space in the text does not matter here.
        EXPECT_EQ(decodeJson(stringOf(*json)), decodeJson(c.json)) << c.json;
        EXPECT_EQ(HistoryIssue::decodeJson(*json), issue) << c.json;
    }
    // Quotes, a backslash and a line break need escaping in JSON, and the paper clip lies outside
    // the basic multilingual plane; all must survive the round trip.
    const HistoryIssue unicode{HistoryIssue::Kind::capture, "Kopie übersprungen: \"a\\b\"\n📎"};
    EXPECT_EQ(HistoryIssue::decodeJson(*unicode.encodeJson()), unicode);
}

TEST(HistoryIssueTest, DecodingAcceptsOnlyOneKnownKindAndAStringMessage) {
    struct Case {
        std::string json;
        std::optional<HistoryIssue> decoded;
        // Left empty where any error will do; otherwise the error's description must contain it.
        std::string problem = {};
    };
    const std::string invalidCount = "Invalid number of keys found, expected one.";
    // The first three rows are accepted: swapped key order, extra keys, and an unknown kind beside
    // a known one. Names are matched by exact case, so "Load" counts as no kind and gives the same
    // error as an empty object.
    for (const Case& c : {
             Case{R"({"message":"x","kind":{"load":{}}})", HistoryIssue{HistoryIssue::Kind::load, "x"}},
             Case{R"({"kind":{"read":{"ignored":1}},"message":"x","extra":true})",
                  HistoryIssue{HistoryIssue::Kind::read, "x"}},
             Case{R"({"kind":{"capture":{},"unknown":{}},"message":"x"})",
                  HistoryIssue{HistoryIssue::Kind::capture, "x"}},
             Case{R"({"kind":{"load":{},"write":{}},"message":"x"})", std::nullopt, invalidCount},
             Case{R"({"kind":{},"message":"x"})", std::nullopt, invalidCount},
             Case{R"({"kind":{"Load":{}},"message":"x"})", std::nullopt, invalidCount},
             Case{R"({"kind":"load","message":"x"})", std::nullopt},
             Case{R"({"kind":{"load":[]},"message":"x"})", std::nullopt},
             Case{R"({"kind":{"load":{}}})", std::nullopt},
             Case{R"({"kind":{"load":{}},"message":7})", std::nullopt},
             Case{R"({"message":"x"})", std::nullopt},
             Case{R"([])", std::nullopt},
             Case{"", std::nullopt},
         }) {
        auto decoded = HistoryIssue::decodeJson(byteViewOf(c.json));
        EXPECT_EQ(decoded.has_value(), c.decoded.has_value()) << c.json;
        // A mismatch between the two is already recorded above; this guard keeps either from being
        // dereferenced when empty.
        if (decoded && c.decoded) {
            EXPECT_EQ(*decoded, *c.decoded) << c.json;
        }
        if (!decoded && !c.problem.empty()) {
            EXPECT_NE(decoded.error().description().find(c.problem), std::string::npos)
                << c.json << ": " << decoded.error().description();
        }
    }
}

}  // namespace
}  // namespace corvale
