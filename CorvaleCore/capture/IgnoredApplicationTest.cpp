/*
 * Pins down how rules for ignored applications are built, stored and cleaned up. A rule built from
 * an identifier and a name trims the identifier and derives a lower-cased identity, while a rule
 * decoded from JSON keeps its strings as stored. The list tests pass records through encoding and
 * decoding, then feed decoded records to deduplication, which compares them by identity. Expected
 * JSON is written out literally, so a changed key, key order or condition spelling fails here.
 */
#include "CorvaleCore/capture/IgnoredApplication.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

using Condition = IgnoredApplication::Condition;

TEST(IgnoredApplicationTest, TrimsTheIdentifierAndLowerCasesTheIdentity) {
    struct Case {
        std::string_view given;
        std::string identifier;
        std::string id;
    };
    for (const Case& c : {
             // Trimming covers line breaks and Unicode spaces such as U+00A0 and U+2028 at both
             // ends, but keeps a space inside. Lower-casing reaches beyond ASCII, so Ä becomes ä.
             // Blank input leaves both strings empty and is not an error.
             Case{" org.KeePassXC.KeePassXC\n", "org.KeePassXC.KeePassXC", "org.keepassxc.keepassxc"},
             Case{"\t\r\nCom.Example\u00A0\u2028", "Com.Example", "com.example"},
             Case{"com.example app", "com.example app", "com.example app"},
             Case{"ÄPFEL.Ö", "ÄPFEL.Ö", "äpfel.ö"},
             Case{"  ", "", ""},
         }) {
        const IgnoredApplication rule(c.given, " Name ");
        EXPECT_EQ(rule.bundleIdentifier(), c.identifier) << c.given;
        EXPECT_EQ(rule.id(), c.id) << c.given;
        // Only the identifier is trimmed; the name keeps its spaces.
        EXPECT_EQ(rule.name(), " Name ");
        EXPECT_EQ(rule.condition(), Condition::foreground);
    }
    // Identity ignores both letter case and the name: A.B and a.b are one application.
    EXPECT_EQ(IgnoredApplication("A.B", "x").id(), IgnoredApplication("a.b", "y").id());
}

TEST(IgnoredApplicationTest, ConditionRawValues) {
    EXPECT_EQ(IgnoredApplication::allConditions, (std::array{Condition::foreground, Condition::running}));
    for (Condition condition : IgnoredApplication::allConditions)
        EXPECT_EQ(IgnoredApplication::conditionFromRawValue(IgnoredApplication::rawValue(condition)), condition);
    EXPECT_EQ(IgnoredApplication::rawValue(Condition::running), "running");
    EXPECT_EQ(IgnoredApplication::rawValue(Condition::foreground), "foreground");
    // Raw values match by exact case, so a capitalised spelling gives no condition.
    EXPECT_EQ(IgnoredApplication::conditionFromRawValue("Running"), std::nullopt);
}

TEST(IgnoredApplicationTest, ListRoundTripsAsJsonRecordsInOrder) {
    IgnoredApplication second("com.agilebits.onepassword7", "1Password");
    second.setCondition(Condition::running);
    const std::vector<IgnoredApplication> rules{IgnoredApplication("org.keepassxc.KeePassXC", "KeePassXC"), second};
    const auto json = encodeIgnoredApplications(rules);
    ASSERT_TRUE(json);
    EXPECT_EQ(stringOf(*json),
              R"([{"bundleIdentifier":"org.keepassxc.KeePassXC","name":"KeePassXC","condition":"foreground"},)"
              R"({"bundleIdentifier":"com.agilebits.onepassword7","name":"1Password","condition":"running"}])");
    EXPECT_EQ(decodeIgnoredApplications(*json), rules);
    // An empty array is a valid empty list, distinct from the empty optional that a failure gives.
    EXPECT_EQ(decodeIgnoredApplications(bytesOf("[]")), std::vector<IgnoredApplication>{});
}

TEST(IgnoredApplicationTest, DecodingKeepsStoredStrings) {
    const auto rules = decodeIgnoredApplications(
        bytesOf(R"([{"bundleIdentifier":" Com.Example\n","name":" Example ","condition":"running","extra":1}])"));
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->size(), 1u);
    EXPECT_EQ((*rules)[0].bundleIdentifier(), " Com.Example\n");
    EXPECT_EQ((*rules)[0].name(), " Example ");
    EXPECT_EQ((*rules)[0].condition(), Condition::running);
}

TEST(IgnoredApplicationTest, OneBadRecordFailsTheWholeList) {
    // The good record comes first in each list, so a failure can come only from the second one.
    const std::string good = R"({"bundleIdentifier":"a","name":"A","condition":"foreground"})";
    for (const std::string bad : {
             R"({"bundleIdentifier":"b","name":"B","condition":"always"})",
             R"({"bundleIdentifier":"b","name":"B"})",
             R"({"bundleIdentifier":"b","condition":"running"})",
             R"({"name":"B","condition":"running"})",
             R"({"bundleIdentifier":2,"name":"B","condition":"running"})",
             R"("b")",
         }) {
        EXPECT_FALSE(decodeIgnoredApplications(bytesOf("[" + good + "," + bad + "]"))) << bad;
    }
    // A valid record outside an array is refused too.
    EXPECT_FALSE(decodeIgnoredApplications(bytesOf(good)));
    EXPECT_FALSE(decodeIgnoredApplications(bytesOf("[")));
}

TEST(IgnoredApplicationTest, DeduplicationDropsBlankIdentifiersAndLaterRepeats) {
    // The records are decoded rather than constructed because the constructor would trim the blank
    // and padded identifiers that this case needs.
    const auto stored = decodeIgnoredApplications(
        bytesOf(R"([{"bundleIdentifier":" \n\t","name":"Blank","condition":"foreground"},)"
                R"({"bundleIdentifier":"Org.Example.App","name":"First","condition":"running"},)"
                R"({"bundleIdentifier":"org.example.APP","name":"Second","condition":"foreground"},)"
                R"({"bundleIdentifier":"org.other","name":"Other","condition":"foreground"},)"
                R"({"bundleIdentifier":" org.other","name":"Padded","condition":"foreground"}])"));
    ASSERT_TRUE(stored);
    const std::vector<IgnoredApplication> kept = deduplicatedIgnoredApplications(*stored);
    // The identity is the identifier lower-cased as stored, so a padded one is another application.
    ASSERT_EQ(kept.size(), 3u);
    // The first of two records with one identity wins, with its own name and condition: First
    // stays and Second goes. The survivors keep their stored order.
    EXPECT_EQ(kept[0], (*stored)[1]);
    EXPECT_EQ(kept[1], (*stored)[3]);
    EXPECT_EQ(kept[2], (*stored)[4]);
    EXPECT_EQ(deduplicatedIgnoredApplications({}), std::vector<IgnoredApplication>{});
}

}  // namespace
}  // namespace corvale
