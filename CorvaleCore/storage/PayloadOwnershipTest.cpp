/*
 * Checks the lease rules on plain values, without a file system or a real clipboard. The tests
 * cover how observations retire leases, which names and sizes are valid, the exact JSON text, what
 * loading keeps and how shared folders are counted. Short names such as "T" serve as tokens where
 * validity does not matter, since only `areValid` asks for UUIDs.
 */
#include "CorvaleCore/storage/PayloadOwnership.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

// Follows one value through a series of observations, each starting from the state the last one
// left, so their order matters.
TEST(PayloadOwnershipTest, ObservationsKeepOnlyLiveLeases) {
    PayloadOwnership ownership;
    ownership.leases = {{"T", {{"T", 10}}}, {"R", {{"R", 20}}}, {"OLD", {{"OLD", 30}}}};
    ownership.reservations = {"T", "R"};

    // "T" is on the clipboard and "R" is still reserved, so both leases stay; "OLD" is neither and
    // goes.
    EXPECT_TRUE(ownership.observe("T", 7));
    EXPECT_EQ(ownership.clipboardVersion, 7);
    EXPECT_EQ(ownership.reservations, (std::set<std::string>{"R"}));
    EXPECT_EQ(ownership.leases, (PayloadOwnership::Leases{{"T", {{"T", 10}}}, {"R", {{"R", 20}}}}));

    const PayloadOwnership before = ownership;
    // Version 5 is older than 7, so the whole value must stay as it was, including the lease of
    // "T".
    EXPECT_FALSE(ownership.observe("U", 5));
    EXPECT_EQ(ownership, before);

    // Without a version the observation still counts: "T" is no longer reserved and loses its
    // lease, while version 7 remains.
    EXPECT_TRUE(ownership.observe("U", std::nullopt));
    EXPECT_EQ(ownership.clipboardVersion, 7);
    EXPECT_EQ(ownership.leases, (PayloadOwnership::Leases{{"R", {{"R", 20}}}}));

    // Version 7 again is not older, so it is accepted, and the reservation still protects "R".
    // Observing "R" at 8 ends that reservation, so the empty observation at 9 removes the last
    // lease.
    EXPECT_TRUE(ownership.observe(std::nullopt, 7));
    EXPECT_TRUE(ownership.observe("R", 8));
    EXPECT_TRUE(ownership.observe(std::nullopt, 9));
    EXPECT_TRUE(ownership.leases.empty());
    EXPECT_TRUE(ownership.reservations.empty());
}

TEST(PayloadOwnershipTest, LeasesAreValidOnlyWithUuidNamesAndBytesAnExportCanHold) {
    const std::string token = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    const std::string folder = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
    struct Case {
        const char* name;
        PayloadOwnership::Leases leases;
        bool valid;
    };
    // The limit itself and 0 are the inclusive ends of the range; one byte above or below them is
    // refused.
    for (const Case& c : {
             Case{"none", {}, true},
             Case{"the largest export", {{token, {{folder, PayloadOwnership::leaseByteLimit}, {token, 0}}}}, true},
             Case{"beyond the largest export", {{token, {{folder, PayloadOwnership::leaseByteLimit + 1}}}}, false},
             Case{"negative", {{token, {{folder, -1}}}}, false},
             Case{"token not a UUID", {{"T", {{folder, 1}}}}, false},
             Case{"folder that leads elsewhere", {{token, {{"../" + folder, 1}}}}, false},
         }) {
        EXPECT_EQ(PayloadOwnership::areValid(c.leases), c.valid) << c.name;
    }
}

TEST(PayloadOwnershipTest, TheLeasesFileReadsBackWhatWasWritten) {
    // "B" has no folders and "F2" no bytes; both must survive the round trip.
    const PayloadOwnership::Leases leases = {{"A", {{"F1", 100}, {"F2", 0}}}, {"B", {}}};
    auto text = PayloadOwnership::encodeLeases(leases);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({"A":{"F1":100,"F2":0},"B":{}})");
    EXPECT_EQ(PayloadOwnership::decodeLeases(*text), leases);
    // In turn: no JSON at all, an array for the document, an array for a lease, a string for a
    // byte count, and a fraction.
    for (const char* malformed : {"", "[]", R"({"A":[]})", R"({"A":{"F":"1"}})", R"({"A":{"F":1.5}})"}) {
        EXPECT_FALSE(PayloadOwnership::decodeLeases(malformed)) << malformed;
    }
}

TEST(PayloadOwnershipTest, LoadingKeepsOnlyTheActiveLease) {
    const PayloadOwnership::Leases stored = {{"A", {{"A", 1}}}, {"B", {{"B", 2}}}};
    struct Case {
        std::optional<std::string> activeToken;
        PayloadOwnership::Leases expected;
    };
    for (const Case& c : {Case{"A", {{"A", {{"A", 1}}}}}, Case{"C", {}}, Case{std::nullopt, {}}}) {
        // Starts with a reservation, a version and a lease of its own, so that the checks show
        // `load` replacing them, not adding to them.
        PayloadOwnership ownership;
        ownership.reservations = {"X"};
        ownership.clipboardVersion = 3;
        ownership.leases = {{"X", {{"X", 5}}}};
        ownership.load(stored, c.activeToken);
        EXPECT_EQ(ownership.leases, c.expected);
        EXPECT_TRUE(ownership.reservations.empty());
        EXPECT_FALSE(ownership.clipboardVersion);
    }
}

TEST(PayloadOwnershipTest, LeasedBytesCountEachFolderOnceOutsideTheExcluded) {
    PayloadOwnership ownership;
    ownership.leases = {{"A", {{"F1", 100}, {"F2", 20}}}, {"B", {{"F1", 300}, {"F3", 4}}}};
    struct Case {
        std::set<std::string> excluding;
        std::int64_t expected;
    };
    // "F1" has 100 bytes under "A" and 300 under "B" and counts once, as 300: 300 + 20 + 4 = 324.
    // Without "F1", 24 remain, and excluding the unknown "F9" changes nothing.
    for (const Case& c : {Case{{}, 324}, Case{{"F1"}, 24}, Case{{"F1", "F2", "F3"}, 0}, Case{{"F9"}, 324}}) {
        EXPECT_EQ(ownership.leasedBytes(c.excluding), c.expected);
    }
    EXPECT_EQ(ownership.pinnedFolders(), (std::set<std::string>{"F1", "F2", "F3"}));
}

}  // namespace
}  // namespace corvale
